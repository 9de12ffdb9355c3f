// Translations of the texts of the pages themselves (ports, rules, name and access, browser,
// log, statistics, live monitor, general settings, configuration, help and sign-in) and of the
// shared parts they use, keyed by the English wording, one entry per language of messages.js.
export const PAGE_MESSAGES = {
  'The manager cannot be reached ({path}). Is it still running?': {
    'zh-tw': '無法連線到管理器（{path}）。它還在執行嗎？',
    fr: 'Le gestionnaire est injoignable ({path}). Fonctionne-t-il encore ?',
    vi: 'Không kết nối được trình quản lý ({path}). Nó còn đang chạy không?',
    es: 'No se puede contactar con el gestor ({path}). ¿Sigue en marcha?' },
  '{path} gave an empty answer.': {
    'zh-tw': '{path} 傳回空白回應。',
    fr: '{path} a donné une réponse vide.',
    vi: '{path} trả về phản hồi trống.',
    es: '{path} dio una respuesta vacía.' },
  '{path} did not answer JSON.': {
    'zh-tw': '{path} 的回應不是 JSON。',
    fr: '{path} n’a pas répondu en JSON.',
    vi: '{path} không trả về JSON.',
    es: '{path} no respondió en JSON.' },
  '{path} gave an answer of an unknown shape.': {
    'zh-tw': '{path} 傳回格式不明的回應。',
    fr: '{path} a donné une réponse de forme inconnue.',
    vi: '{path} trả về phản hồi có dạng không rõ.',
    es: '{path} dio una respuesta de forma desconocida.' },
  '{path} is not served by this version of the manager.': {
    'zh-tw': '此版本的管理器不提供 {path}。',
    fr: '{path} n’est pas servi par cette version du gestionnaire.',
    vi: 'Phiên bản trình quản lý này không phục vụ {path}.',
    es: 'Esta versión del gestor no sirve {path}.' },
  'failed with code {code}': {
    'zh-tw': '失敗，代碼 {code}',
    fr: 'échec avec le code {code}',
    vi: 'thất bại với mã {code}',
    es: 'falló con el código {code}' },
  'Main': {
    'zh-tw': '主選單',
    fr: 'Principal',
    vi: 'Chính',
    es: 'Principal' },
  'No account service is set up: ports are managed on this machine only.': {
    'zh-tw': '未設定帳戶服務：連接埠只在這台電腦上管理。',
    fr: 'Aucun service de compte n’est configuré : les ports sont gérés sur cette machine seulement.',
    vi: 'Chưa thiết lập dịch vụ tài khoản: các cổng chỉ được quản lý trên máy này.',
    es: 'No hay servicio de cuentas configurado: los puertos se gestionan solo en este equipo.' },
  'Menu': {
    'zh-tw': '選單',
    fr: 'Menu',
    vi: 'Menu',
    es: 'Menú' },
  'The page could not be shown': {
    'zh-tw': '無法顯示此頁面',
    fr: 'La page n’a pas pu être affichée',
    vi: 'Không hiển thị được trang',
    es: 'No se pudo mostrar la página' },
  'The manager\'s details could not be read': {
    'zh-tw': '無法讀取管理器的資訊',
    fr: 'Les informations du gestionnaire n’ont pas pu être lues',
    vi: 'Không đọc được thông tin của trình quản lý',
    es: 'No se pudieron leer los datos del gestor' },
  '(none)': {
    'zh-tw': '（無）',
    fr: '(aucun)',
    vi: '(không có)',
    es: '(ninguno)' },
  'chars': {
    'zh-tw': '字元',
    fr: 'caractères',
    vi: 'ký tự',
    es: 'caracteres' },
  '(empty)': {
    'zh-tw': '（空白）',
    fr: '(vide)',
    vi: '(trống)',
    es: '(vacío)' },
  'Exit address: {ok} of 1 port answered.': {
    'zh-tw': '出口位址：1 個連接埠中有 {ok} 個回應。',
    fr: 'Adresse de sortie : {ok} port sur 1 a répondu.',
    vi: 'Địa chỉ thoát: {ok} trên 1 cổng đã trả lời.',
    es: 'Dirección de salida: respondió {ok} de 1 puerto.' },
  'Saved {name}.': {
    'zh-tw': '已儲存 {name}。',
    fr: '{name} enregistré.',
    vi: 'Đã lưu {name}.',
    es: '{name} guardado.' },
  'Add to {list}': {
    'zh-tw': '加入 {list}',
    fr: 'Ajouter à {list}',
    vi: 'Thêm vào {list}',
    es: 'Añadir a {list}' },
  'Empty': {
    'zh-tw': '空白',
    fr: 'Vide',
    vi: 'Trống',
    es: 'Vacía' },
  '1 entry': {
    'zh-tw': '1 項',
    fr: '1 entrée',
    vi: '1 mục',
    es: '1 entrada' },
  '{n} entries': {
    'zh-tw': '{n} 項',
    fr: '{n} entrées',
    vi: '{n} mục',
    es: '{n} entradas' },
  'Remove {value}': {
    'zh-tw': '移除 {value}',
    fr: 'Retirer {value}',
    vi: 'Xóa {value}',
    es: 'Quitar {value}' },
  'The port list could not be read': {
    'zh-tw': '無法讀取連接埠清單',
    fr: 'La liste des ports n’a pas pu être lue',
    vi: 'Không đọc được danh sách cổng',
    es: 'No se pudo leer la lista de puertos' },
  'The port list could not be read.': {
    'zh-tw': '無法讀取連接埠清單。',
    fr: 'La liste des ports n’a pas pu être lue.',
    vi: 'Không đọc được danh sách cổng.',
    es: 'No se pudo leer la lista de puertos.' },
  'No ports yet. Make one on the port list first.': {
    'zh-tw': '尚無連接埠。請先在連接埠清單中建立一個。',
    fr: 'Aucun port pour l’instant. Créez-en un d’abord dans la liste des ports.',
    vi: 'Chưa có cổng nào. Hãy tạo một cổng trong danh sách cổng trước.',
    es: 'Aún no hay puertos. Cree uno primero en la lista de puertos.' },
  'Go to the port list': {
    'zh-tw': '前往連接埠清單',
    fr: 'Aller à la liste des ports',
    vi: 'Đến danh sách cổng',
    es: 'Ir a la lista de puertos' },
  'Exchange': {
    'zh-tw': '交換內容',
    fr: 'Échange',
    vi: 'Trao đổi',
    es: 'Intercambio' },
  'Result': {
    'zh-tw': '結果',
    fr: 'Résultat',
    vi: 'Kết quả',
    es: 'Resultado' },
  'Captured detail': {
    'zh-tw': '擷取的詳細資料',
    fr: 'Détail capturé',
    vi: 'Chi tiết đã ghi',
    es: 'Detalle capturado' },
  'Record of port {port}': {
    'zh-tw': '連接埠 {port} 的紀錄',
    fr: 'Enregistrement du port {port}',
    vi: 'Bản ghi của cổng {port}',
    es: 'Registro del puerto {port}' },
  'Copy as JSON': {
    'zh-tw': '複製為 JSON',
    fr: 'Copier en JSON',
    vi: 'Sao chép dạng JSON',
    es: 'Copiar como JSON' },
  'Click to close': {
    'zh-tw': '按一下即可關閉',
    fr: 'Cliquer pour fermer',
    vi: 'Nhấn để đóng',
    es: 'Haga clic para cerrar' },
  'Check client addresses': {
    'zh-tw': '檢查用戶端位址',
    fr: 'Vérifier les adresses des clients',
    vi: 'Kiểm tra địa chỉ máy khách',
    es: 'Comprobar las direcciones de los clientes' },
  'Check destination domains': {
    'zh-tw': '檢查目的地網域',
    fr: 'Vérifier les domaines de destination',
    vi: 'Kiểm tra tên miền đích',
    es: 'Comprobar los dominios de destino' },
  'Addresses are compared exactly: no ranges or masks.': {
    'zh-tw': '位址須完全相符：不支援範圍或遮罩。',
    fr: 'Les adresses sont comparées telles quelles : ni plages ni masques.',
    vi: 'Địa chỉ được so khớp chính xác: không hỗ trợ dải hay mặt nạ.',
    es: 'Las direcciones se comparan exactamente: sin rangos ni máscaras.' },
  'Host names are compared exactly: example.com does not cover www.example.com.': {
    'zh-tw': '主機名稱須完全相符：example.com 不包含 www.example.com。',
    fr: 'Les noms d’hôte sont comparés tels quels : example.com ne couvre pas www.example.com.',
    vi: 'Tên máy chủ được so khớp chính xác: example.com không bao gồm www.example.com.',
    es: 'Los nombres de host se comparan exactamente: example.com no incluye www.example.com.' },
  'Mode': {
    'zh-tw': '模式',
    fr: 'Mode',
    vi: 'Chế độ',
    es: 'Modo' },
  'The settings of port {port} could not be read': {
    'zh-tw': '無法讀取連接埠 {port} 的設定',
    fr: 'Les réglages du port {port} n’ont pas pu être lus',
    vi: 'Không đọc được cài đặt của cổng {port}',
    es: 'No se pudieron leer los ajustes del puerto {port}' },
  'The settings of port {port} are saved.': {
    'zh-tw': '連接埠 {port} 的設定已儲存。',
    fr: 'Les réglages du port {port} sont enregistrés.',
    vi: 'Đã lưu cài đặt của cổng {port}.',
    es: 'Los ajustes del puerto {port} están guardados.' },
  'The settings of port {port} could not be saved': {
    'zh-tw': '無法儲存連接埠 {port} 的設定',
    fr: 'Les réglages du port {port} n’ont pas pu être enregistrés',
    vi: 'Không lưu được cài đặt của cổng {port}',
    es: 'No se pudieron guardar los ajustes del puerto {port}' },
  'Port name': {
    'zh-tw': '連接埠名稱',
    fr: 'Nom du port',
    vi: 'Tên cổng',
    es: 'Nombre del puerto' },
  'Made on {host}': {
    'zh-tw': '建立於 {host}',
    fr: 'Créé sur {host}',
    vi: 'Tạo trên {host}',
    es: 'Creado en {host}' },
  'The list {path} could not be read': {
    'zh-tw': '無法讀取清單 {path}',
    fr: 'La liste {path} n’a pas pu être lue',
    vi: 'Không đọc được danh sách {path}',
    es: 'No se pudo leer la lista {path}' },
  '(not set)': {
    'zh-tw': '（未設定）',
    fr: '(non défini)',
    vi: '(chưa đặt)',
    es: '(sin definir)' },
  'The browser settings of port {port} could not be read': {
    'zh-tw': '無法讀取連接埠 {port} 的瀏覽器設定',
    fr: 'Les réglages du navigateur du port {port} n’ont pas pu être lus',
    vi: 'Không đọc được cài đặt trình duyệt của cổng {port}',
    es: 'No se pudieron leer los ajustes del navegador del puerto {port}' },
  'found automatically when empty': {
    'zh-tw': '留空時自動尋找',
    fr: 'trouvé automatiquement si vide',
    vi: 'tự tìm khi để trống',
    es: 'se busca automáticamente si está vacío' },
  'Other user agent…': {
    'zh-tw': '其他使用者代理…',
    fr: 'Autre user agent…',
    vi: 'User agent khác…',
    es: 'Otro user agent…' },
  'Other language…': {
    'zh-tw': '其他語言…',
    fr: 'Autre langue…',
    vi: 'Ngôn ngữ khác…',
    es: 'Otro idioma…' },
  'The browser settings of port {port} are saved.': {
    'zh-tw': '連接埠 {port} 的瀏覽器設定已儲存。',
    fr: 'Les réglages du navigateur du port {port} sont enregistrés.',
    vi: 'Đã lưu cài đặt trình duyệt của cổng {port}.',
    es: 'Los ajustes del navegador del puerto {port} están guardados.' },
  'The browser settings of port {port} could not be saved': {
    'zh-tw': '無法儲存連接埠 {port} 的瀏覽器設定',
    fr: 'Les réglages du navigateur du port {port} n’ont pas pu être enregistrés',
    vi: 'Không lưu được cài đặt trình duyệt của cổng {port}',
    es: 'No se pudieron guardar los ajustes del navegador del puerto {port}' },
  'SOCKS5 uses the port itself; other modes go through the port\'s inspection port.': {
    'zh-tw': 'SOCKS5 直接使用該連接埠；其他模式經由該連接埠的檢測連接埠。',
    fr: 'SOCKS5 utilise le port lui-même ; les autres modes passent par le port d’inspection du port.',
    vi: 'SOCKS5 dùng chính cổng đó; các chế độ khác đi qua cổng kiểm tra của cổng.',
    es: 'SOCKS5 usa el propio puerto; los demás modos pasan por el puerto de inspección del puerto.' },
  'Close the browser\'s other windows first': {
    'zh-tw': '先關閉瀏覽器的其他視窗',
    fr: 'Fermer d’abord les autres fenêtres du navigateur',
    vi: 'Đóng các cửa sổ khác của trình duyệt trước',
    es: 'Cerrar primero las otras ventanas del navegador' },
  'A backup with the passwords in clear text': {
    'zh-tw': '含明文密碼的備份',
    fr: 'Une sauvegarde avec les mots de passe en clair',
    vi: 'Bản sao lưu chứa mật khẩu dạng văn bản thường',
    es: 'Una copia de seguridad con las contraseñas en texto claro' },
  'Download proxy_data.json': {
    'zh-tw': '下載 proxy_data.json',
    fr: 'Télécharger proxy_data.json',
    vi: 'Tải proxy_data.json',
    es: 'Descargar proxy_data.json' },
  'The configuration download failed': {
    'zh-tw': '設定檔下載失敗',
    fr: 'Le téléchargement de la configuration a échoué',
    vi: 'Tải cấu hình thất bại',
    es: 'La descarga de la configuración falló' },
  'Show passwords': {
    'zh-tw': '顯示密碼',
    fr: 'Afficher les mots de passe',
    vi: 'Hiện mật khẩu',
    es: 'Mostrar contraseñas' },
  'The configuration could not be read': {
    'zh-tw': '無法讀取設定',
    fr: 'La configuration n’a pas pu être lue',
    vi: 'Không đọc được cấu hình',
    es: 'No se pudo leer la configuración' },
  'Data version': {
    'zh-tw': '資料版本',
    fr: 'Version des données',
    vi: 'Phiên bản dữ liệu',
    es: 'Versión de los datos' },
  'none': {
    'zh-tw': '無',
    fr: 'aucune',
    vi: 'không có',
    es: 'ninguna' },
  'Account': {
    'zh-tw': '帳戶',
    fr: 'Compte',
    vi: 'Tài khoản',
    es: 'Cuenta' },
  'Configuration document': {
    'zh-tw': '設定文件',
    fr: 'Document de configuration',
    vi: 'Tài liệu cấu hình',
    es: 'Documento de configuración' },
  'Questions, problems or ideas: the help centre has guides and a way to reach us.': {
    'zh-tw': '有問題、困難或想法？說明中心提供指南與聯絡我們的方式。',
    fr: 'Questions, problèmes ou idées : le centre d’aide propose des guides et un moyen de nous joindre.',
    vi: 'Câu hỏi, sự cố hay ý tưởng: trung tâm trợ giúp có hướng dẫn và cách liên hệ với chúng tôi.',
    es: 'Preguntas, problemas o ideas: el centro de ayuda tiene guías y una forma de contactarnos.' },
  'Open the help centre': {
    'zh-tw': '開啟說明中心',
    fr: 'Ouvrir le centre d’aide',
    vi: 'Mở trung tâm trợ giúp',
    es: 'Abrir el centro de ayuda' },
  'About': {
    'zh-tw': '關於',
    fr: 'À propos',
    vi: 'Giới thiệu',
    es: 'Acerca de' },
  'unknown': {
    'zh-tw': '不明',
    fr: 'inconnue',
    vi: 'không rõ',
    es: 'desconocida' },
  'Account service': {
    'zh-tw': '帳戶服務',
    fr: 'Service de compte',
    vi: 'Dịch vụ tài khoản',
    es: 'Servicio de cuentas' },
  'set up': {
    'zh-tw': '已設定',
    fr: 'configuré',
    vi: 'đã thiết lập',
    es: 'configurado' },
  'not set up (working locally)': {
    'zh-tw': '未設定（本機運作）',
    fr: 'non configuré (fonctionnement local)',
    vi: 'chưa thiết lập (hoạt động cục bộ)',
    es: 'sin configurar (funcionamiento local)' },
  'Live monitor port': {
    'zh-tw': '即時監控連接埠',
    fr: 'Port du suivi en direct',
    vi: 'Cổng giám sát trực tiếp',
    es: 'Puerto del monitor en vivo' },
  'The global whitelists could not be read': {
    'zh-tw': '無法讀取全域白名單',
    fr: 'Les listes blanches globales n’ont pas pu être lues',
    vi: 'Không đọc được danh sách trắng chung',
    es: 'No se pudieron leer las listas blancas globales' },
  'Local addresses': {
    'zh-tw': '本機位址',
    fr: 'Adresses locales',
    vi: 'Địa chỉ cục bộ',
    es: 'Direcciones locales' },
  'The whitelists are saved.': {
    'zh-tw': '白名單已儲存。',
    fr: 'Les listes blanches sont enregistrées.',
    vi: 'Đã lưu danh sách trắng.',
    es: 'Las listas blancas están guardadas.' },
  'The whitelists could not be saved': {
    'zh-tw': '無法儲存白名單',
    fr: 'Les listes blanches n’ont pas pu être enregistrées',
    vi: 'Không lưu được danh sách trắng',
    es: 'No se pudieron guardar las listas blancas' },
  'When set, ports answer only on these local addresses (127.0.0.1 and this machine\'s address always work).': {
    'zh-tw': '設定後，連接埠只在這些本機位址上回應（127.0.0.1 與本機位址一律可用）。',
    fr: 'Si elle est remplie, les ports ne répondent que sur ces adresses locales (127.0.0.1 et l’adresse de cette machine fonctionnent toujours).',
    vi: 'Khi đặt, các cổng chỉ trả lời trên những địa chỉ cục bộ này (127.0.0.1 và địa chỉ của máy này luôn dùng được).',
    es: 'Si se define, los puertos solo responden en estas direcciones locales (127.0.0.1 y la dirección de este equipo siempre funcionan).' },
  'When set, only these clients may use any port (127.0.0.1 and this machine always may).': {
    'zh-tw': '設定後，只有這些用戶端可以使用連接埠（127.0.0.1 與本機一律可以）。',
    fr: 'Si elle est remplie, seuls ces clients peuvent utiliser les ports (127.0.0.1 et cette machine le peuvent toujours).',
    vi: 'Khi đặt, chỉ những máy khách này được dùng các cổng (127.0.0.1 và máy này luôn được dùng).',
    es: 'Si se define, solo estos clientes pueden usar los puertos (127.0.0.1 y este equipo siempre pueden).' },
  'The columns could not be read': {
    'zh-tw': '無法讀取欄位',
    fr: 'Les colonnes n’ont pas pu être lues',
    vi: 'Không đọc được các cột',
    es: 'No se pudieron leer las columnas' },
  'Choose at least one column.': {
    'zh-tw': '請至少選擇一個欄位。',
    fr: 'Choisissez au moins une colonne.',
    vi: 'Hãy chọn ít nhất một cột.',
    es: 'Elija al menos una columna.' },
  'The columns are saved.': {
    'zh-tw': '欄位已儲存。',
    fr: 'Les colonnes sont enregistrées.',
    vi: 'Đã lưu các cột.',
    es: 'Las columnas están guardadas.' },
  'The columns could not be saved': {
    'zh-tw': '無法儲存欄位',
    fr: 'Les colonnes n’ont pas pu être enregistrées',
    vi: 'Không lưu được các cột',
    es: 'No se pudieron guardar las columnas' },
  'The manager knows no columns (config/columns.json).': {
    'zh-tw': '管理器沒有任何欄位定義（config/columns.json）。',
    fr: 'Le gestionnaire ne connaît aucune colonne (config/columns.json).',
    vi: 'Trình quản lý không biết cột nào (config/columns.json).',
    es: 'El gestor no conoce ninguna columna (config/columns.json).' },
  'The inspection certificate is trusted by this machine.': {
    'zh-tw': '這台電腦信任檢測憑證。',
    fr: 'Le certificat d’inspection est approuvé par cette machine.',
    vi: 'Máy này tin cậy chứng chỉ kiểm tra.',
    es: 'Este equipo confía en el certificado de inspección.' },
  'The inspection certificate is not trusted yet ({msg}).': {
    'zh-tw': '檢測憑證尚未被信任（{msg}）。',
    fr: 'Le certificat d’inspection n’est pas encore approuvé ({msg}).',
    vi: 'Chứng chỉ kiểm tra chưa được tin cậy ({msg}).',
    es: 'El certificado de inspección aún no es de confianza ({msg}).' },
  'The certificate check failed': {
    'zh-tw': '憑證檢查失敗',
    fr: 'La vérification du certificat a échoué',
    vi: 'Kiểm tra chứng chỉ thất bại',
    es: 'La comprobación del certificado falló' },
  'Download the certificate': {
    'zh-tw': '下載憑證',
    fr: 'Télécharger le certificat',
    vi: 'Tải chứng chỉ',
    es: 'Descargar el certificado' },
  'The certificate could not be downloaded': {
    'zh-tw': '無法下載憑證',
    fr: 'Le certificat n’a pas pu être téléchargé',
    vi: 'Không tải được chứng chỉ',
    es: 'No se pudo descargar el certificado' },
  'The certificate file is {path}.': {
    'zh-tw': '憑證檔案為 {path}。',
    fr: 'Le fichier du certificat est {path}.',
    vi: 'Tệp chứng chỉ là {path}.',
    es: 'El archivo del certificado es {path}.' },
  'The certificate file lies in the manager\'s data folder.': {
    'zh-tw': '憑證檔案位於管理器的資料夾中。',
    fr: 'Le fichier du certificat se trouve dans le dossier de données du gestionnaire.',
    vi: 'Tệp chứng chỉ nằm trong thư mục dữ liệu của trình quản lý.',
    es: 'El archivo del certificado está en la carpeta de datos del gestor.' },
  'Browsers started in HTTP or HTTPS mode go through the port\'s inspection port, which shows its own certificates. Install the manager\'s root certificate as trusted so that browsers accept them.': {
    'zh-tw': '以 HTTP 或 HTTPS 模式啟動的瀏覽器會經由連接埠的檢測連接埠，它會出示自己的憑證。請將管理器的根憑證安裝為受信任，瀏覽器才會接受它們。',
    fr: 'Les navigateurs lancés en mode HTTP ou HTTPS passent par le port d’inspection du port, qui présente ses propres certificats. Installez le certificat racine du gestionnaire comme approuvé pour que les navigateurs les acceptent.',
    vi: 'Trình duyệt khởi chạy ở chế độ HTTP hoặc HTTPS đi qua cổng kiểm tra của cổng, vốn đưa ra chứng chỉ riêng. Hãy cài chứng chỉ gốc của trình quản lý làm chứng chỉ tin cậy để trình duyệt chấp nhận chúng.',
    es: 'Los navegadores iniciados en modo HTTP o HTTPS pasan por el puerto de inspección del puerto, que muestra sus propios certificados. Instale el certificado raíz del gestor como de confianza para que los navegadores los acepten.' },
  'How to install the certificate': {
    'zh-tw': '如何安裝憑證',
    fr: 'Comment installer le certificat',
    vi: 'Cách cài chứng chỉ',
    es: 'Cómo instalar el certificado' },
  'open the certificate file, choose “Install Certificate”, “Local Machine”, and place it in “Trusted Root Certification Authorities”.': {
    'zh-tw': '開啟憑證檔案，選擇「安裝憑證」、「本機電腦」，並放入「受信任的根憑證授權單位」。',
    fr: 'ouvrez le fichier du certificat, choisissez « Installer le certificat », « Ordinateur local », et placez-le dans « Autorités de certification racines de confiance ».',
    vi: 'mở tệp chứng chỉ, chọn “Install Certificate”, “Local Machine”, rồi đặt vào “Trusted Root Certification Authorities”.',
    es: 'abra el archivo del certificado, elija «Instalar certificado», «Equipo local» y colóquelo en «Entidades de certificación raíz de confianza».' },
  'Chrome, Chromium and Edge read your own certificate database (~/.pki/nssdb): use “Trust the inspection certificate in browsers” below (it needs certutil, package libnss3-tools). Other programs read the system store: copy the file to /usr/local/share/ca-certificates/ with the ending .crt and run update-ca-certificates.': {
    'zh-tw': 'Chrome、Chromium 與 Edge 讀取您自己的憑證資料庫（~/.pki/nssdb）：請使用下方的「在瀏覽器中信任檢測憑證」（需要 certutil，套件 libnss3-tools）。其他程式讀取系統存放區：將檔案以 .crt 結尾複製到 /usr/local/share/ca-certificates/，然後執行 update-ca-certificates。',
    fr: 'Chrome, Chromium et Edge lisent votre propre base de certificats (~/.pki/nssdb) : utilisez « Approuver le certificat d’inspection dans les navigateurs » ci-dessous (il faut certutil, paquet libnss3-tools). Les autres programmes lisent le magasin du système : copiez le fichier dans /usr/local/share/ca-certificates/ avec l’extension .crt et lancez update-ca-certificates.',
    vi: 'Chrome, Chromium và Edge đọc cơ sở dữ liệu chứng chỉ của riêng bạn (~/.pki/nssdb): dùng “Tin cậy chứng chỉ kiểm tra trong trình duyệt” bên dưới (cần certutil, gói libnss3-tools). Các chương trình khác đọc kho của hệ thống: chép tệp vào /usr/local/share/ca-certificates/ với đuôi .crt rồi chạy update-ca-certificates.',
    es: 'Chrome, Chromium y Edge leen su propia base de certificados (~/.pki/nssdb): use «Confiar en el certificado de inspección en los navegadores» más abajo (necesita certutil, paquete libnss3-tools). Los demás programas leen el almacén del sistema: copie el archivo en /usr/local/share/ca-certificates/ con la extensión .crt y ejecute update-ca-certificates.' },
  'open the file in Keychain Access, add it to the System keychain and set it to “Always Trust”.': {
    'zh-tw': '在「鑰匙圈存取」中開啟檔案，加入「系統」鑰匙圈，並設為「永遠信任」。',
    fr: 'ouvrez le fichier dans Trousseaux d’accès, ajoutez-le au trousseau Système et réglez-le sur « Toujours approuver ».',
    vi: 'mở tệp trong Keychain Access, thêm vào keychain System và đặt thành “Always Trust”.',
    es: 'abra el archivo en Acceso a Llaveros, añádalo al llavero Sistema y márquelo como «Confiar siempre».' },
  'Category (text in the URL)': {
    'zh-tw': '類別（網址中的文字）',
    fr: 'Catégorie (texte dans l’URL)',
    vi: 'Danh mục (văn bản trong URL)',
    es: 'Categoría (texto en la URL)' },
  'Usage records': {
    'zh-tw': '使用紀錄',
    fr: 'Enregistrements d’utilisation',
    vi: 'Bản ghi sử dụng',
    es: 'Registros de uso' },
  'Clear the log': {
    'zh-tw': '清除日誌',
    fr: 'Vider le journal',
    vi: 'Xóa nhật ký',
    es: 'Vaciar el registro' },
  'Every usage record is removed, also from the statistics. This cannot be undone.': {
    'zh-tw': '所有使用紀錄都會移除，統計中也會移除。此操作無法復原。',
    fr: 'Tous les enregistrements d’utilisation sont supprimés, des statistiques aussi. C’est irréversible.',
    vi: 'Mọi bản ghi sử dụng đều bị xóa, kể cả khỏi thống kê. Không thể hoàn tác.',
    es: 'Se eliminan todos los registros de uso, también de las estadísticas. No se puede deshacer.' },
  'The log is empty.': {
    'zh-tw': '日誌是空的。',
    fr: 'Le journal est vide.',
    vi: 'Nhật ký trống.',
    es: 'El registro está vacío.' },
  'The log could not be cleared': {
    'zh-tw': '無法清除日誌',
    fr: 'Le journal n’a pas pu être vidé',
    vi: 'Không xóa được nhật ký',
    es: 'No se pudo vaciar el registro' },
  'Click a record for its detail.': {
    'zh-tw': '按一下紀錄可查看詳細資料。',
    fr: 'Cliquez sur un enregistrement pour voir son détail.',
    vi: 'Nhấn vào một bản ghi để xem chi tiết.',
    es: 'Haga clic en un registro para ver su detalle.' },
  'Remove old records?': {
    'zh-tw': '要移除舊紀錄嗎？',
    fr: 'Supprimer les anciens enregistrements ?',
    vi: 'Xóa các bản ghi cũ?',
    es: '¿Eliminar los registros antiguos?' },
  'The manager removes at once the oldest records beyond the new limits: {limits}. This cannot be undone.': {
    'zh-tw': '管理器會立即移除超出新限制的最舊紀錄：{limits}。此操作無法復原。',
    fr: 'Le gestionnaire supprime aussitôt les enregistrements les plus anciens au-delà des nouvelles limites : {limits}. C’est irréversible.',
    vi: 'Trình quản lý xóa ngay các bản ghi cũ nhất vượt quá giới hạn mới: {limits}. Không thể hoàn tác.',
    es: 'El gestor elimina de inmediato los registros más antiguos que superan los nuevos límites: {limits}. No se puede deshacer.' },
  'Save and remove': {
    'zh-tw': '儲存並移除',
    fr: 'Enregistrer et supprimer',
    vi: 'Lưu và xóa',
    es: 'Guardar y eliminar' },
  'The account service cannot be reached.': {
    'zh-tw': '無法連線到帳戶服務。',
    fr: 'Le service de compte est injoignable.',
    vi: 'Không kết nối được dịch vụ tài khoản.',
    es: 'No se puede contactar con el servicio de cuentas.' },
  'The account service gave an answer that is not JSON (HTTP {status}).': {
    'zh-tw': '帳戶服務傳回的回應不是 JSON（HTTP {status}）。',
    fr: 'Le service de compte a donné une réponse qui n’est pas du JSON (HTTP {status}).',
    vi: 'Dịch vụ tài khoản trả về phản hồi không phải JSON (HTTP {status}).',
    es: 'El servicio de cuentas dio una respuesta que no es JSON (HTTP {status}).' },
  'The account service refused (code {code}).': {
    'zh-tw': '帳戶服務拒絕了（代碼 {code}）。',
    fr: 'Le service de compte a refusé (code {code}).',
    vi: 'Dịch vụ tài khoản từ chối (mã {code}).',
    es: 'El servicio de cuentas lo rechazó (código {code}).' },
  'No account service is set up for this manager, so there is nothing to sign in to. Your ports, settings and logs are kept on this machine.': {
    'zh-tw': '此管理器未設定帳戶服務，因此無須登入。您的連接埠、設定與日誌都保存在這台電腦上。',
    fr: 'Aucun service de compte n’est configuré pour ce gestionnaire : il n’y a rien à quoi se connecter. Vos ports, réglages et journaux restent sur cette machine.',
    vi: 'Trình quản lý này chưa thiết lập dịch vụ tài khoản nên không có gì để đăng nhập. Các cổng, cài đặt và nhật ký của bạn được giữ trên máy này.',
    es: 'Este gestor no tiene servicio de cuentas configurado, así que no hay dónde iniciar sesión. Sus puertos, ajustes y registros se guardan en este equipo.' },
  'The account service gave no session.': {
    'zh-tw': '帳戶服務沒有提供工作階段。',
    fr: 'Le service de compte n’a pas donné de session.',
    vi: 'Dịch vụ tài khoản không trả về phiên.',
    es: 'El servicio de cuentas no dio ninguna sesión.' },
  'Signed in as {name}.': {
    'zh-tw': '已以 {name} 登入。',
    fr: 'Connecté en tant que {name}.',
    vi: 'Đã đăng nhập với tên {name}.',
    es: 'Sesión iniciada como {name}.' },
  'Your account is made. Sign in now.': {
    'zh-tw': '帳戶已建立。請立即登入。',
    fr: 'Votre compte est créé. Connectez-vous maintenant.',
    vi: 'Tài khoản của bạn đã được tạo. Hãy đăng nhập ngay.',
    es: 'Su cuenta está creada. Inicie sesión ahora.' },
  'If the account exists, a mail to reset the password is on its way.': {
    'zh-tw': '若帳戶存在，重設密碼的郵件已寄出。',
    fr: 'Si le compte existe, un courriel pour réinitialiser le mot de passe est en route.',
    vi: 'Nếu tài khoản tồn tại, thư đặt lại mật khẩu đang được gửi.',
    es: 'Si la cuenta existe, va de camino un correo para restablecer la contraseña.' },
  'Make an account': {
    'zh-tw': '建立帳戶',
    fr: 'Créer un compte',
    vi: 'Tạo tài khoản',
    es: 'Crear una cuenta' },
  'Reset your password': {
    'zh-tw': '重設密碼',
    fr: 'Réinitialiser votre mot de passe',
    vi: 'Đặt lại mật khẩu',
    es: 'Restablecer la contraseña' },
  'Filter by port, host or URL': {
    'zh-tw': '依連接埠、主機或網址篩選',
    fr: 'Filtrer par port, hôte ou URL',
    vi: 'Lọc theo cổng, máy chủ hoặc URL',
    es: 'Filtrar por puerto, host o URL' },
  'Filter records': {
    'zh-tw': '篩選紀錄',
    fr: 'Filtrer les enregistrements',
    vi: 'Lọc bản ghi',
    es: 'Filtrar registros' },
  'Live records': {
    'zh-tw': '即時紀錄',
    fr: 'Enregistrements en direct',
    vi: 'Bản ghi trực tiếp',
    es: 'Registros en vivo' },
  'newest': {
    'zh-tw': '最新',
    fr: 'le plus récent',
    vi: 'mới nhất',
    es: 'más reciente' },
  'Connecting to {url}…': {
    'zh-tw': '正在連線到 {url}…',
    fr: 'Connexion à {url}…',
    vi: 'Đang kết nối tới {url}…',
    es: 'Conectando con {url}…' },
  'Cannot connect: {msg}': {
    'zh-tw': '無法連線：{msg}',
    fr: 'Connexion impossible : {msg}',
    vi: 'Không kết nối được: {msg}',
    es: 'No se puede conectar: {msg}' },
  'Disconnected from {url}; trying again in {s} s.': {
    'zh-tw': '已與 {url} 中斷連線；{s} 秒後重試。',
    fr: 'Déconnecté de {url} ; nouvel essai dans {s} s.',
    vi: 'Mất kết nối với {url}; thử lại sau {s} giây.',
    es: 'Desconectado de {url}; se reintenta en {s} s.' },
  'Only the newest monitor page receives records; open one at a time.': {
    'zh-tw': '只有最新開啟的監控頁面會收到紀錄；一次請只開一個。',
    fr: 'Seule la page de suivi la plus récente reçoit les enregistrements ; ouvrez-en une à la fois.',
    vi: 'Chỉ trang giám sát mới nhất nhận bản ghi; hãy mở mỗi lần một trang.',
    es: 'Solo la página de monitor más reciente recibe registros; abra una cada vez.' },
  'Click to show': {
    'zh-tw': '按一下即可顯示',
    fr: 'Cliquer pour afficher',
    vi: 'Nhấn để hiện',
    es: 'Haga clic para mostrar' },
  'On': {
    'zh-tw': '開',
    fr: 'Activé',
    vi: 'Bật',
    es: 'Activado' },
  'Off': {
    'zh-tw': '關',
    fr: 'Désactivé',
    vi: 'Tắt',
    es: 'Desactivado' },
  'Filter ports': {
    'zh-tw': '篩選連接埠',
    fr: 'Filtrer les ports',
    vi: 'Lọc cổng',
    es: 'Filtrar puertos' },
  'Open all': {
    'zh-tw': '全部開啟',
    fr: 'Tout ouvrir',
    vi: 'Mở tất cả',
    es: 'Abrir todos' },
  'The saved password cannot be read with this computer\'s key file: make the port again with its password (same port number), or put the original key file back.': {
    'zh-tw': '無法以這台電腦的金鑰檔讀取已儲存的密碼：請以其密碼重新建立連接埠（相同連接埠號碼），或放回原本的金鑰檔。',
    fr: 'Le mot de passe enregistré ne peut pas être lu avec le fichier de clé de cet ordinateur : recréez le port avec son mot de passe (même numéro de port), ou remettez le fichier de clé d’origine.',
    vi: 'Không đọc được mật khẩu đã lưu bằng tệp khóa của máy này: hãy tạo lại cổng với mật khẩu của nó (cùng số cổng), hoặc đặt lại tệp khóa gốc.',
    es: 'La contraseña guardada no se puede leer con el archivo de clave de este equipo: vuelva a crear el puerto con su contraseña (mismo número de puerto) o restaure el archivo de clave original.' },
  'The port\'s browser is running': {
    'zh-tw': '該連接埠的瀏覽器正在執行',
    fr: 'Le navigateur du port est ouvert',
    vi: 'Trình duyệt của cổng đang chạy',
    es: 'El navegador del puerto está abierto' },
  'More actions for port {port}': {
    'zh-tw': '連接埠 {port} 的更多操作',
    fr: 'Plus d’actions pour le port {port}',
    vi: 'Thêm thao tác cho cổng {port}',
    es: 'Más acciones para el puerto {port}' },
  'No port matches “{filter}”.': {
    'zh-tw': '沒有連接埠符合「{filter}」。',
    fr: 'Aucun port ne correspond à « {filter} ».',
    vi: 'Không có cổng nào khớp “{filter}”.',
    es: 'Ningún puerto coincide con «{filter}».' },
  'No ports yet. Make one with “New port”.': {
    'zh-tw': '尚無連接埠。請用「新增連接埠」建立一個。',
    fr: 'Aucun port pour l’instant. Créez-en un avec « Nouveau port ».',
    vi: 'Chưa có cổng nào. Hãy tạo bằng “Cổng mới”.',
    es: 'Aún no hay puertos. Cree uno con «Nuevo puerto».' },
  'Port {port} is open.': {
    'zh-tw': '連接埠 {port} 已開啟。',
    fr: 'Le port {port} est ouvert.',
    vi: 'Cổng {port} đã mở.',
    es: 'El puerto {port} está abierto.' },
  'Port {port} is closed.': {
    'zh-tw': '連接埠 {port} 已關閉。',
    fr: 'Le port {port} est fermé.',
    vi: 'Cổng {port} đã đóng.',
    es: 'El puerto {port} está cerrado.' },
  'Port {port} could not be opened': {
    'zh-tw': '無法開啟連接埠 {port}',
    fr: 'Le port {port} n’a pas pu être ouvert',
    vi: 'Không mở được cổng {port}',
    es: 'No se pudo abrir el puerto {port}' },
  'Port {port} could not be closed': {
    'zh-tw': '無法關閉連接埠 {port}',
    fr: 'Le port {port} n’a pas pu être fermé',
    vi: 'Không đóng được cổng {port}',
    es: 'No se pudo cerrar el puerto {port}' },
  'Close all ports': {
    'zh-tw': '關閉所有連接埠',
    fr: 'Fermer tous les ports',
    vi: 'Đóng tất cả cổng',
    es: 'Cerrar todos los puertos' },
  'Every port stops carrying traffic until it is opened again.': {
    'zh-tw': '每個連接埠都會停止傳輸流量，直到再次開啟。',
    fr: 'Chaque port cesse de transporter du trafic jusqu’à ce qu’il soit rouvert.',
    vi: 'Mọi cổng ngừng truyền lưu lượng cho đến khi được mở lại.',
    es: 'Cada puerto deja de transportar tráfico hasta que se vuelva a abrir.' },
  'All ports are closed.': {
    'zh-tw': '所有連接埠已關閉。',
    fr: 'Tous les ports sont fermés.',
    vi: 'Tất cả cổng đã đóng.',
    es: 'Todos los puertos están cerrados.' },
  'The ports could not be closed': {
    'zh-tw': '無法關閉連接埠',
    fr: 'Les ports n’ont pas pu être fermés',
    vi: 'Không đóng được các cổng',
    es: 'No se pudieron cerrar los puertos' },
  'Port {port} copied to port {to}.': {
    'zh-tw': '連接埠 {port} 已複製為連接埠 {to}。',
    fr: 'Port {port} copié vers le port {to}.',
    vi: 'Đã sao chép cổng {port} sang cổng {to}.',
    es: 'Puerto {port} copiado al puerto {to}.' },
  'Port {port} could not be copied': {
    'zh-tw': '無法複製連接埠 {port}',
    fr: 'Le port {port} n’a pas pu être copié',
    vi: 'Không sao chép được cổng {port}',
    es: 'No se pudo copiar el puerto {port}' },
  'Delete port {port}': {
    'zh-tw': '刪除連接埠 {port}',
    fr: 'Supprimer le port {port}',
    vi: 'Xóa cổng {port}',
    es: 'Eliminar el puerto {port}' },
  'Port {port}{name} and its settings are removed. This cannot be undone.': {
    'zh-tw': '連接埠 {port}{name} 及其設定將被移除。此操作無法復原。',
    fr: 'Le port {port}{name} et ses réglages sont supprimés. C’est irréversible.',
    vi: 'Cổng {port}{name} và các cài đặt của nó sẽ bị xóa. Không thể hoàn tác.',
    es: 'Se eliminan el puerto {port}{name} y sus ajustes. No se puede deshacer.' },
  'Port {port} was deleted.': {
    'zh-tw': '連接埠 {port} 已刪除。',
    fr: 'Le port {port} a été supprimé.',
    vi: 'Đã xóa cổng {port}.',
    es: 'Se eliminó el puerto {port}.' },
  'Port {port} could not be deleted': {
    'zh-tw': '無法刪除連接埠 {port}',
    fr: 'Le port {port} n’a pas pu être supprimé',
    vi: 'Không xóa được cổng {port}',
    es: 'No se pudo eliminar el puerto {port}' },
  'The browser of port {port} was started.': {
    'zh-tw': '連接埠 {port} 的瀏覽器已啟動。',
    fr: 'Le navigateur du port {port} a été lancé.',
    vi: 'Đã khởi chạy trình duyệt của cổng {port}.',
    es: 'Se inició el navegador del puerto {port}.' },
  'The browser of port {port} was closed.': {
    'zh-tw': '連接埠 {port} 的瀏覽器已關閉。',
    fr: 'Le navigateur du port {port} a été fermé.',
    vi: 'Đã đóng trình duyệt của cổng {port}.',
    es: 'Se cerró el navegador del puerto {port}.' },
  'The browser of port {port} could not be started': {
    'zh-tw': '無法啟動連接埠 {port} 的瀏覽器',
    fr: 'Le navigateur du port {port} n’a pas pu être lancé',
    vi: 'Không khởi chạy được trình duyệt của cổng {port}',
    es: 'No se pudo iniciar el navegador del puerto {port}' },
  'The browser of port {port} could not be closed': {
    'zh-tw': '無法關閉連接埠 {port} 的瀏覽器',
    fr: 'Le navigateur du port {port} n’a pas pu être fermé',
    vi: 'Không đóng được trình duyệt của cổng {port}',
    es: 'No se pudo cerrar el navegador del puerto {port}' },
  'The CSV export failed': {
    'zh-tw': 'CSV 匯出失敗',
    fr: 'L’export CSV a échoué',
    vi: 'Xuất CSV thất bại',
    es: 'La exportación CSV falló' },
  'Sticky (keep the address)': {
    'zh-tw': '固定（保留位址）',
    fr: 'Persistante (garder l’adresse)',
    vi: 'Cố định (giữ địa chỉ)',
    es: 'Fija (conservar la dirección)' },
  'Rotating (new address each time)': {
    'zh-tw': '輪換（每次新位址）',
    fr: 'Rotative (nouvelle adresse à chaque fois)',
    vi: 'Xoay vòng (mỗi lần địa chỉ mới)',
    es: 'Rotativa (dirección nueva cada vez)' },
  'next free port': {
    'zh-tw': '下一個可用連接埠',
    fr: 'prochain port libre',
    vi: 'cổng trống tiếp theo',
    es: 'siguiente puerto libre' },
  'Check': {
    'zh-tw': '檢查',
    fr: 'Vérifier',
    vi: 'Kiểm tra',
    es: 'Comprobar' },
  'This port is already one of the manager\'s ports.': {
    'zh-tw': '此連接埠已是管理器的連接埠之一。',
    fr: 'Ce port est déjà l’un des ports du gestionnaire.',
    vi: 'Cổng này đã là một cổng của trình quản lý.',
    es: 'Este puerto ya es uno de los puertos del gestor.' },
  'Port {port} is free.': {
    'zh-tw': '連接埠 {port} 可用。',
    fr: 'Le port {port} est libre.',
    vi: 'Cổng {port} đang trống.',
    es: 'El puerto {port} está libre.' },
  'Busy: {used}. The next free port is {port}.': {
    'zh-tw': '已被使用：{used}。下一個可用連接埠為 {port}。',
    fr: 'Occupé : {used}. Le prochain port libre est {port}.',
    vi: 'Đang dùng: {used}. Cổng trống tiếp theo là {port}.',
    es: 'Ocupado: {used}. El siguiente puerto libre es {port}.' },
  'The upstream SOCKS5 server, host:port': {
    'zh-tw': '上游 SOCKS5 伺服器，host:port',
    fr: 'Le serveur SOCKS5 amont, host:port',
    vi: 'Máy chủ SOCKS5 upstream, host:port',
    es: 'El servidor SOCKS5 del proveedor, host:port' },
  'Session type': {
    'zh-tw': '工作階段類型',
    fr: 'Type de session',
    vi: 'Loại phiên',
    es: 'Tipo de sesión' },
  'How long a sticky session keeps its address': {
    'zh-tw': '固定工作階段保留位址的時間',
    fr: 'Durée pendant laquelle une session persistante garde son adresse',
    vi: 'Thời gian phiên cố định giữ địa chỉ',
    es: 'Cuánto tiempo conserva su dirección una sesión fija' },
  'Extended proxies (ext)': {
    'zh-tw': '擴充代理（ext）',
    fr: 'Proxys étendus (ext)',
    vi: 'Proxy mở rộng (ext)',
    es: 'Proxies extendidos (ext)' },
  'Fill in: {fields}.': {
    'zh-tw': '請填寫：{fields}。',
    fr: 'À remplir : {fields}.',
    vi: 'Hãy điền: {fields}.',
    es: 'Rellene: {fields}.' },
  'Port {port} is ready.': {
    'zh-tw': '連接埠 {port} 已就緒。',
    fr: 'Le port {port} est prêt.',
    vi: 'Cổng {port} đã sẵn sàng.',
    es: 'El puerto {port} está listo.' },
  'The port could not be made: {msg}': {
    'zh-tw': '無法建立連接埠：{msg}',
    fr: 'Le port n’a pas pu être créé : {msg}',
    vi: 'Không tạo được cổng: {msg}',
    es: 'No se pudo crear el puerto: {msg}' },
  'default test address': {
    'zh-tw': '預設測試位址',
    fr: 'adresse de test par défaut',
    vi: 'địa chỉ kiểm tra mặc định',
    es: 'dirección de prueba predeterminada' },
  'Header': {
    'zh-tw': '標頭',
    fr: 'En-tête',
    vi: 'Header',
    es: 'Cabecera' },
  'Header name': {
    'zh-tw': '標頭名稱',
    fr: 'Nom de l’en-tête',
    vi: 'Tên header',
    es: 'Nombre de la cabecera' },
  'Value': {
    'zh-tw': '值',
    fr: 'Valeur',
    vi: 'Giá trị',
    es: 'Valor' },
  'Header value': {
    'zh-tw': '標頭值',
    fr: 'Valeur de l’en-tête',
    vi: 'Giá trị header',
    es: 'Valor de la cabecera' },
  'Remove': {
    'zh-tw': '移除',
    fr: 'Retirer',
    vi: 'Xóa',
    es: 'Quitar' },
  'Testing port {port}…': {
    'zh-tw': '正在測試連接埠 {port}…',
    fr: 'Test du port {port}…',
    vi: 'Đang kiểm tra cổng {port}…',
    es: 'Probando el puerto {port}…' },
  'Status {code}': {
    'zh-tw': '狀態 {code}',
    fr: 'Statut {code}',
    vi: 'Trạng thái {code}',
    es: 'Estado {code}' },
  '{ms} ms to the answer': {
    'zh-tw': '{ms} 毫秒後回應',
    fr: '{ms} ms jusqu’à la réponse',
    vi: '{ms} ms đến khi có phản hồi',
    es: '{ms} ms hasta la respuesta' },
  'The test got no answer after {secs} s: the upstream server or the test address could not be reached.': {
    'zh-tw': '測試在 {secs} 秒後仍無回應：無法連線到上游伺服器或測試位址。',
    fr: 'Le test n’a reçu aucune réponse après {secs} s : le serveur amont ou l’adresse de test est injoignable.',
    vi: 'Bài kiểm tra không nhận được phản hồi sau {secs} giây: không kết nối được máy chủ upstream hoặc địa chỉ kiểm tra.',
    es: 'La prueba no recibió respuesta tras {secs} s: no se pudo contactar con el servidor del proveedor o con la dirección de prueba.' },
  'Test port {port}': {
    'zh-tw': '測試連接埠 {port}',
    fr: 'Tester le port {port}',
    vi: 'Kiểm tra cổng {port}',
    es: 'Probar el puerto {port}' },
  'One GET request is sent through the port\'s upstream server with its login.': {
    'zh-tw': '以該連接埠的登入資訊，經由其上游伺服器送出一個 GET 請求。',
    fr: 'Une requête GET est envoyée par le serveur amont du port avec ses identifiants.',
    vi: 'Một yêu cầu GET được gửi qua máy chủ upstream của cổng với thông tin đăng nhập của nó.',
    es: 'Se envía una solicitud GET a través del servidor del proveedor del puerto con su inicio de sesión.' },
  'Test address': {
    'zh-tw': '測試位址',
    fr: 'Adresse de test',
    vi: 'Địa chỉ kiểm tra',
    es: 'Dirección de prueba' },
  'Extra headers': {
    'zh-tw': '額外標頭',
    fr: 'En-têtes supplémentaires',
    vi: 'Header bổ sung',
    es: 'Cabeceras adicionales' },
  'Add header': {
    'zh-tw': '新增標頭',
    fr: 'Ajouter un en-tête',
    vi: 'Thêm header',
    es: 'Añadir cabecera' },
  '1 port, {open} open': {
    'zh-tw': '1 個連接埠，{open} 個開啟',
    fr: '1 port, {open} ouvert',
    vi: '1 cổng, {open} đang mở',
    es: '1 puerto, {open} abierto' },
  '{n} ports, {open} open': {
    'zh-tw': '{n} 個連接埠，{open} 個開啟',
    fr: '{n} ports, {open} ouverts',
    vi: '{n} cổng, {open} đang mở',
    es: '{n} puertos, {open} abiertos' },
  'port {port}: {msg}': {
    'zh-tw': '連接埠 {port}：{msg}',
    fr: 'port {port} : {msg}',
    vi: 'cổng {port}: {msg}',
    es: 'puerto {port}: {msg}' },
  'Every port is open already.': {
    'zh-tw': '所有連接埠都已開啟。',
    fr: 'Tous les ports sont déjà ouverts.',
    vi: 'Mọi cổng đều đã mở.',
    es: 'Todos los puertos ya están abiertos.' },
  'Actions on the ticked ports': {
    'zh-tw': '對已勾選連接埠的操作',
    fr: 'Actions sur les ports cochés',
    vi: 'Thao tác trên các cổng đã chọn',
    es: 'Acciones sobre los puertos marcados' },
  'Untick all': {
    'zh-tw': '全部取消勾選',
    fr: 'Tout décocher',
    vi: 'Bỏ chọn tất cả',
    es: 'Desmarcar todos' },
  '{list} and {n} more': {
    'zh-tw': '{list} 及另外 {n} 個',
    fr: '{list} et {n} autres',
    vi: '{list} và {n} cổng khác',
    es: '{list} y {n} más' },
  'Port {port} gets a new session every minute.': {
    'zh-tw': '連接埠 {port} 每分鐘取得新的工作階段。',
    fr: 'Le port {port} reçoit une nouvelle session chaque minute.',
    vi: 'Cổng {port} nhận phiên mới mỗi phút.',
    es: 'El puerto {port} recibe una sesión nueva cada minuto.' },
  '1 port failed: {list}': {
    'zh-tw': '1 個連接埠失敗：{list}',
    fr: '1 port en échec : {list}',
    vi: '1 cổng thất bại: {list}',
    es: 'Falló 1 puerto: {list}' },
  '{n} ports failed: {list}': {
    'zh-tw': '{n} 個連接埠失敗：{list}',
    fr: '{n} ports en échec : {list}',
    vi: '{n} cổng thất bại: {list}',
    es: 'Fallaron {n} puertos: {list}' },
  '1 port opened.': {
    'zh-tw': '已開啟 1 個連接埠。',
    fr: '1 port ouvert.',
    vi: 'Đã mở 1 cổng.',
    es: '1 puerto abierto.' },
  '{n} ports opened.': {
    'zh-tw': '已開啟 {n} 個連接埠。',
    fr: '{n} ports ouverts.',
    vi: 'Đã mở {n} cổng.',
    es: '{n} puertos abiertos.' },
  '1 port closed.': {
    'zh-tw': '已關閉 1 個連接埠。',
    fr: '1 port fermé.',
    vi: 'Đã đóng 1 cổng.',
    es: '1 puerto cerrado.' },
  '{n} ports closed.': {
    'zh-tw': '已關閉 {n} 個連接埠。',
    fr: '{n} ports fermés.',
    vi: 'Đã đóng {n} cổng.',
    es: '{n} puertos cerrados.' },
  '1 port has a new session.': {
    'zh-tw': '1 個連接埠有了新的工作階段。',
    fr: '1 port a une nouvelle session.',
    vi: '1 cổng có phiên mới.',
    es: '1 puerto tiene una sesión nueva.' },
  '{n} ports have a new session.': {
    'zh-tw': '{n} 個連接埠有了新的工作階段。',
    fr: '{n} ports ont une nouvelle session.',
    vi: '{n} cổng có phiên mới.',
    es: '{n} puertos tienen una sesión nueva.' },
  'Delete 1 port': {
    'zh-tw': '刪除 1 個連接埠',
    fr: 'Supprimer 1 port',
    vi: 'Xóa 1 cổng',
    es: 'Eliminar 1 puerto' },
  'Delete {n} ports': {
    'zh-tw': '刪除 {n} 個連接埠',
    fr: 'Supprimer {n} ports',
    vi: 'Xóa {n} cổng',
    es: 'Eliminar {n} puertos' },
  'Port {list} and its settings are removed. This cannot be undone.': {
    'zh-tw': '連接埠 {list} 及其設定將被移除。此操作無法復原。',
    fr: 'Le port {list} et ses réglages sont supprimés. C’est irréversible.',
    vi: 'Cổng {list} và các cài đặt của nó sẽ bị xóa. Không thể hoàn tác.',
    es: 'Se eliminan el puerto {list} y sus ajustes. No se puede deshacer.' },
  'Ports {list} and their settings are removed. This cannot be undone.': {
    'zh-tw': '連接埠 {list} 及其設定將被移除。此操作無法復原。',
    fr: 'Les ports {list} et leurs réglages sont supprimés. C’est irréversible.',
    vi: 'Các cổng {list} và cài đặt của chúng sẽ bị xóa. Không thể hoàn tác.',
    es: 'Se eliminan los puertos {list} y sus ajustes. No se puede deshacer.' },
  '1 port was deleted.': {
    'zh-tw': '已刪除 1 個連接埠。',
    fr: '1 port a été supprimé.',
    vi: 'Đã xóa 1 cổng.',
    es: 'Se eliminó 1 puerto.' },
  '{n} ports were deleted.': {
    'zh-tw': '已刪除 {n} 個連接埠。',
    fr: '{n} ports ont été supprimés.',
    vi: 'Đã xóa {n} cổng.',
    es: 'Se eliminaron {n} puertos.' },
  '1 port ticked': {
    'zh-tw': '已勾選 1 個連接埠',
    fr: '1 port coché',
    vi: 'Đã chọn 1 cổng',
    es: '1 puerto marcado' },
  '{n} ports ticked': {
    'zh-tw': '已勾選 {n} 個連接埠',
    fr: '{n} ports cochés',
    vi: 'Đã chọn {n} cổng',
    es: '{n} puertos marcados' },
  'The rule of port {port} could not be read': {
    'zh-tw': '無法讀取連接埠 {port} 的規則',
    fr: 'La règle du port {port} n’a pas pu être lue',
    vi: 'Không đọc được quy tắc của cổng {port}',
    es: 'No se pudo leer la regla del puerto {port}' },
  'Refuse requests whose URL matches the pattern': {
    'zh-tw': '拒絕網址符合樣式的請求',
    fr: 'Refuser les requêtes dont l’URL correspond au motif',
    vi: 'Từ chối các yêu cầu có URL khớp mẫu',
    es: 'Rechazar las solicitudes cuya URL coincide con el patrón' },
  'No pattern set.': {
    'zh-tw': '未設定樣式。',
    fr: 'Aucun motif défini.',
    vi: 'Chưa đặt mẫu.',
    es: 'No hay patrón definido.' },
  'The manager does not read this as a regular expression; it looks for the text as it stands.': {
    'zh-tw': '管理器不會將此視為正規表示式，而是尋找原樣的文字。',
    fr: 'Le gestionnaire ne lit pas ceci comme une expression régulière ; il cherche le texte tel quel.',
    vi: 'Trình quản lý không đọc đây là biểu thức chính quy; nó tìm văn bản y như vậy.',
    es: 'El gestor no lo lee como expresión regular; busca el texto tal cual.' },
  'The pattern is a valid regular expression.': {
    'zh-tw': '此樣式是有效的正規表示式。',
    fr: 'Le motif est une expression régulière valide.',
    vi: 'Mẫu là biểu thức chính quy hợp lệ.',
    es: 'El patrón es una expresión regular válida.' },
  'This URL would be refused.': {
    'zh-tw': '此網址會被拒絕。',
    fr: 'Cette URL serait refusée.',
    vi: 'URL này sẽ bị từ chối.',
    es: 'Esta URL se rechazaría.' },
  'This URL would pass.': {
    'zh-tw': '此網址會通過。',
    fr: 'Cette URL passerait.',
    vi: 'URL này sẽ được cho qua.',
    es: 'Esta URL pasaría.' },
  'An empty pattern matches every URL: enter a pattern or turn the rule off.': {
    'zh-tw': '空白樣式會符合所有網址：請輸入樣式或關閉規則。',
    fr: 'Un motif vide correspond à toutes les URL : saisissez un motif ou désactivez la règle.',
    vi: 'Mẫu trống khớp với mọi URL: hãy nhập mẫu hoặc tắt quy tắc.',
    es: 'Un patrón vacío coincide con todas las URL: escriba un patrón o desactive la regla.' },
  'The rule of port {port} is saved.': {
    'zh-tw': '連接埠 {port} 的規則已儲存。',
    fr: 'La règle du port {port} est enregistrée.',
    vi: 'Đã lưu quy tắc của cổng {port}.',
    es: 'La regla del puerto {port} está guardada.' },
  'The rule of port {port} could not be saved': {
    'zh-tw': '無法儲存連接埠 {port} 的規則',
    fr: 'La règle du port {port} n’a pas pu être enregistrée',
    vi: 'Không lưu được quy tắc của cổng {port}',
    es: 'No se pudo guardar la regla del puerto {port}' },
  'A request of this port whose URL matches the pattern is refused. The pattern is searched anywhere in the URL.': {
    'zh-tw': '此連接埠中網址符合樣式的請求會被拒絕。樣式會在網址的任何位置搜尋。',
    fr: 'Une requête de ce port dont l’URL correspond au motif est refusée. Le motif est cherché n’importe où dans l’URL.',
    vi: 'Yêu cầu của cổng này có URL khớp mẫu sẽ bị từ chối. Mẫu được tìm ở bất kỳ vị trí nào trong URL.',
    es: 'Se rechaza una solicitud de este puerto cuya URL coincide con el patrón. El patrón se busca en cualquier parte de la URL.' },
  'Pattern (regular expression)': {
    'zh-tw': '樣式（正規表示式）',
    fr: 'Motif (expression régulière)',
    vi: 'Mẫu (biểu thức chính quy)',
    es: 'Patrón (expresión regular)' },
  'Other rules stored for this port are replaced when you save: {names}': {
    'zh-tw': '儲存時會取代此連接埠已儲存的其他規則：{names}',
    fr: 'Les autres règles enregistrées pour ce port sont remplacées à l’enregistrement : {names}',
    vi: 'Các quy tắc khác đã lưu cho cổng này sẽ bị thay khi bạn lưu: {names}',
    es: 'Las demás reglas guardadas para este puerto se sustituyen al guardar: {names}' },
  'Try a URL': {
    'zh-tw': '試用網址',
    fr: 'Essayer une URL',
    vi: 'Thử một URL',
    es: 'Probar una URL' },
  'Nothing yet.': {
    'zh-tw': '尚無資料。',
    fr: 'Rien pour l’instant.',
    vi: 'Chưa có gì.',
    es: 'Nada todavía.' },
  'The statistics download failed': {
    'zh-tw': '統計下載失敗',
    fr: 'Le téléchargement des statistiques a échoué',
    vi: 'Tải thống kê thất bại',
    es: 'La descarga de las estadísticas falló' },
  'Successful requests of the whole log.': {
    'zh-tw': '整個日誌中的成功請求。',
    fr: 'Requêtes réussies de tout le journal.',
    vi: 'Các yêu cầu thành công của toàn bộ nhật ký.',
    es: 'Solicitudes correctas de todo el registro.' },
  'The statistics could not be read': {
    'zh-tw': '無法讀取統計',
    fr: 'Les statistiques n’ont pas pu être lues',
    vi: 'Không đọc được thống kê',
    es: 'No se pudieron leer las estadísticas' },
  'The statistics could not be read.': {
    'zh-tw': '無法讀取統計。',
    fr: 'Les statistiques n’ont pas pu être lues.',
    vi: 'Không đọc được thống kê.',
    es: 'No se pudieron leer las estadísticas.' },
  'Hosts listed': {
    'zh-tw': '列出的主機',
    fr: 'Hôtes listés',
    vi: 'Máy chủ đích đã liệt kê',
    es: 'Hosts listados' },
  'Traffic by protocol': {
    'zh-tw': '依協定的流量',
    fr: 'Trafic par protocole',
    vi: 'Lưu lượng theo giao thức',
    es: 'Tráfico por protocolo' },
  'Traffic and requests per protocol': {
    'zh-tw': '各協定的流量與請求',
    fr: 'Trafic et requêtes par protocole',
    vi: 'Lưu lượng và yêu cầu theo giao thức',
    es: 'Tráfico y solicitudes por protocolo' },
  'Traffic and requests per port': {
    'zh-tw': '各連接埠的流量與請求',
    fr: 'Trafic et requêtes par port',
    vi: 'Lưu lượng và yêu cầu theo cổng',
    es: 'Tráfico y solicitudes por puerto' },
  'Traffic and requests per host': {
    'zh-tw': '各主機的流量與請求',
    fr: 'Trafic et requêtes par hôte',
    vi: 'Lưu lượng và yêu cầu theo máy chủ đích',
    es: 'Tráfico y solicitudes por host' },
  '1 record': {
    'zh-tw': '1 筆紀錄',
    fr: '1 enregistrement',
    vi: '1 bản ghi',
    es: '1 registro' },
  '{n} records': {
    'zh-tw': '{n} 筆紀錄',
    fr: '{n} enregistrements',
    vi: '{n} bản ghi',
    es: '{n} registros' },
};
