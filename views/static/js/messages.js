import { BROWSER_TRUST_MESSAGES } from './messages_browser_trust.js';

// Translations of the interface texts, keyed by the English wording. Texts missing here are
// shown in English.
const KEYS = [
  'Ports', 'Rules', 'Name and access', 'Browser', 'Log', 'Statistics', 'Live monitor', 'General settings',
  'Configuration', 'Help', 'Traffic', 'Manager', 'Language', 'Local mode', 'Sign in', 'Sign out',
  'State', 'Actions', 'Open', 'Closed', 'Close', 'Test', 'Open browser', 'Close browser', 'Copy', 'Delete',
  'Browser settings', 'New port', 'Close all', 'Export CSV', 'Filter by name, user or port', 'Running', 'Not running',
  'Save', 'Cancel', 'Refresh', 'Download', 'Clear log', 'Port', 'All proxy ports', 'Any protocol', 'Protocol',
  'Host', 'Time', 'Code', 'URL', 'Duration', 'Note', 'Requests', 'Name', 'Password', 'Server', 'Country', 'City',
  'Session', 'Minutes', 'Upstream user name', 'Local port', 'Make port', 'White list', 'Black list',
  'Client addresses', 'Destination domains', 'Allow only the white list', 'Refuse the black list', 'Add',
  'Global whitelists', 'Columns of the port table', 'Save columns', 'Save whitelists', 'Inspection certificate',
  'Check the certificate', 'Download CSV', 'Protocols', 'Hosts', 'Successful requests', 'Pause', 'Resume', 'Live',
  'Version', 'Help and feedback', 'Working locally', 'Open the port list', 'User name', 'Loading…', 'Run test',
  'Body', 'General', 'Request Headers', 'Response Headers', 'Search URL or port', 'Category', 'Host contains',
  'Program path', 'Cache folder', 'User agent', 'Proxy mode', 'Open a private window', 'URL rule',
  'Password must be entered again', 'Enter again', 'Show all {n} hosts', 'Every host, the busiest first. The CSV holds them all.', 'The download is a backup: it holds the upstream passwords and the session in clear text. Keep it private.', 'The configuration as the manager holds it now, as the data file gets it at the next save.',
];

const TABLE = {
  'zh-tw': ['連接埠', '規則', '名稱與存取', '瀏覽器', '日誌', '統計', '即時監控', '一般設定',
    '設定檔', '說明', '流量', '管理', '語言', '本機模式', '登入', '登出',
    '狀態', '操作', '開啟', '已關閉', '關閉', '測試', '開啟瀏覽器', '關閉瀏覽器', '複製', '刪除',
    '瀏覽器設定', '新增連接埠', '全部關閉', '匯出 CSV', '依名稱、使用者或連接埠篩選', '執行中', '未執行',
    '儲存', '取消', '重新整理', '下載', '清除日誌', '連接埠', '所有代理連接埠', '任何協定', '協定',
    '主機', '時間', '代碼', '網址', '耗時', '備註', '請求數', '名稱', '密碼', '伺服器', '國家', '城市',
    '工作階段', '分鐘', '上游使用者名稱', '本機連接埠', '建立連接埠', '白名單', '黑名單',
    '用戶端位址', '目標網域', '只允許白名單', '拒絕黑名單', '新增',
    '全域白名單', '連接埠表格的欄位', '儲存欄位', '儲存白名單', '檢測憑證',
    '檢查憑證', '下載 CSV', '協定', '主機', '成功請求', '暫停', '繼續', '即時',
    '版本', '說明與意見回饋', '本機運作', '開啟連接埠清單', '使用者名稱', '載入中…', '執行測試',
    '內容', '一般', '請求標頭', '回應標頭', '搜尋網址或連接埠', '分類', '主機包含',
    '程式路徑', '快取資料夾', '使用者代理', '代理模式', '開啟無痕視窗', '網址規則',
    '必須重新輸入密碼', '重新輸入', '顯示全部 {n} 個主機', '所有主機，最繁忙的在前。CSV 包含全部。', '下載檔是備份：其中的上游密碼與工作階段為明文。請妥善保管。', '管理器目前持有的設定，下次儲存時寫入資料檔。'],
  fr: ['Ports', 'Règles', 'Nom et accès', 'Navigateur', 'Journal', 'Statistiques', 'Suivi en direct', 'Réglages généraux',
    'Configuration', 'Aide', 'Trafic', 'Gestionnaire', 'Langue', 'Mode local', 'Se connecter', 'Se déconnecter',
    'État', 'Actions', 'Ouvert', 'Fermé', 'Fermer', 'Tester', 'Ouvrir le navigateur', 'Fermer le navigateur', 'Copier', 'Supprimer',
    'Réglages du navigateur', 'Nouveau port', 'Tout fermer', 'Exporter en CSV', 'Filtrer par nom, utilisateur ou port', 'En marche', 'Arrêté',
    'Enregistrer', 'Annuler', 'Actualiser', 'Télécharger', 'Vider le journal', 'Port', 'Tous les ports proxy', 'Tout protocole', 'Protocole',
    'Hôte', 'Heure', 'Code', 'URL', 'Durée', 'Remarque', 'Requêtes', 'Nom', 'Mot de passe', 'Serveur', 'Pays', 'Ville',
    'Session', 'Minutes', 'Utilisateur amont', 'Port local', 'Créer le port', 'Liste blanche', 'Liste noire',
    'Adresses des clients', 'Domaines de destination', 'N’autoriser que la liste blanche', 'Refuser la liste noire', 'Ajouter',
    'Listes blanches globales', 'Colonnes du tableau des ports', 'Enregistrer les colonnes', 'Enregistrer les listes', 'Certificat d’inspection',
    'Vérifier le certificat', 'Télécharger en CSV', 'Protocoles', 'Hôtes', 'Requêtes réussies', 'Pause', 'Reprendre', 'En direct',
    'Version', 'Aide et avis', 'Fonctionnement local', 'Ouvrir la liste des ports', 'Nom d’utilisateur', 'Chargement…', 'Lancer le test',
    'Corps', 'Général', 'En-têtes de requête', 'En-têtes de réponse', 'Chercher une URL ou un port', 'Catégorie', 'Hôte contient',
    'Chemin du programme', 'Dossier du cache', 'User agent', 'Mode proxy', 'Ouvrir une fenêtre privée', 'Règle d’URL',
    'Mot de passe à saisir de nouveau', 'À ressaisir', 'Afficher les {n} hôtes', 'Tous les hôtes, les plus actifs d’abord. Le CSV les contient tous.', 'Le téléchargement est une sauvegarde : il contient les mots de passe amont et la session en clair. Gardez-le privé.', 'La configuration telle que le gestionnaire la détient, telle que le fichier de données la reçoit au prochain enregistrement.'],
  vi: ['Cổng', 'Quy tắc', 'Tên và truy cập', 'Trình duyệt', 'Nhật ký', 'Thống kê', 'Giám sát trực tiếp', 'Cài đặt chung',
    'Cấu hình', 'Trợ giúp', 'Lưu lượng', 'Quản lý', 'Ngôn ngữ', 'Chế độ cục bộ', 'Đăng nhập', 'Đăng xuất',
    'Trạng thái', 'Thao tác', 'Mở', 'Đã đóng', 'Đóng', 'Kiểm tra', 'Mở trình duyệt', 'Đóng trình duyệt', 'Sao chép', 'Xóa',
    'Cài đặt trình duyệt', 'Cổng mới', 'Đóng tất cả', 'Xuất CSV', 'Lọc theo tên, người dùng hoặc cổng', 'Đang chạy', 'Không chạy',
    'Lưu', 'Hủy', 'Làm mới', 'Tải xuống', 'Xóa nhật ký', 'Cổng', 'Tất cả cổng proxy', 'Mọi giao thức', 'Giao thức',
    'Máy chủ đích', 'Thời gian', 'Mã', 'URL', 'Thời lượng', 'Ghi chú', 'Yêu cầu', 'Tên', 'Mật khẩu', 'Máy chủ', 'Quốc gia', 'Thành phố',
    'Phiên', 'Phút', 'Tên người dùng upstream', 'Cổng cục bộ', 'Tạo cổng', 'Danh sách trắng', 'Danh sách đen',
    'Địa chỉ máy khách', 'Tên miền đích', 'Chỉ cho phép danh sách trắng', 'Từ chối danh sách đen', 'Thêm',
    'Danh sách trắng chung', 'Các cột của bảng cổng', 'Lưu cột', 'Lưu danh sách trắng', 'Chứng chỉ kiểm tra',
    'Kiểm tra chứng chỉ', 'Tải CSV', 'Giao thức', 'Máy chủ đích', 'Yêu cầu thành công', 'Tạm dừng', 'Tiếp tục', 'Trực tiếp',
    'Phiên bản', 'Trợ giúp và góp ý', 'Hoạt động cục bộ', 'Mở danh sách cổng', 'Tên người dùng', 'Đang tải…', 'Chạy kiểm tra',
    'Nội dung', 'Chung', 'Tiêu đề yêu cầu', 'Tiêu đề phản hồi', 'Tìm URL hoặc cổng', 'Danh mục', 'Máy chủ chứa',
    'Đường dẫn chương trình', 'Thư mục bộ nhớ đệm', 'User agent', 'Chế độ proxy', 'Mở cửa sổ riêng tư', 'Quy tắc URL',
    'Cần nhập lại mật khẩu', 'Nhập lại', 'Hiện tất cả {n} máy chủ', 'Mọi máy chủ, bận nhất trước. Tệp CSV chứa tất cả.', 'Tệp tải xuống là bản sao lưu: chứa mật khẩu upstream và phiên ở dạng văn bản thường. Hãy giữ kín.', 'Cấu hình mà trình quản lý đang giữ, sẽ ghi vào tệp dữ liệu ở lần lưu tới.'],
  es: ['Puertos', 'Reglas', 'Nombre y acceso', 'Navegador', 'Registro', 'Estadísticas', 'Monitor en vivo', 'Ajustes generales',
    'Configuración', 'Ayuda', 'Tráfico', 'Gestor', 'Idioma', 'Modo local', 'Iniciar sesión', 'Cerrar sesión',
    'Estado', 'Acciones', 'Abierto', 'Cerrado', 'Cerrar', 'Probar', 'Abrir navegador', 'Cerrar navegador', 'Copiar', 'Eliminar',
    'Ajustes del navegador', 'Nuevo puerto', 'Cerrar todos', 'Exportar CSV', 'Filtrar por nombre, usuario o puerto', 'En marcha', 'Detenido',
    'Guardar', 'Cancelar', 'Actualizar', 'Descargar', 'Vaciar registro', 'Puerto', 'Todos los puertos proxy', 'Cualquier protocolo', 'Protocolo',
    'Host', 'Hora', 'Código', 'URL', 'Duración', 'Nota', 'Solicitudes', 'Nombre', 'Contraseña', 'Servidor', 'País', 'Ciudad',
    'Sesión', 'Minutos', 'Usuario del proveedor', 'Puerto local', 'Crear puerto', 'Lista blanca', 'Lista negra',
    'Direcciones de clientes', 'Dominios de destino', 'Permitir solo la lista blanca', 'Rechazar la lista negra', 'Añadir',
    'Listas blancas globales', 'Columnas de la tabla de puertos', 'Guardar columnas', 'Guardar listas', 'Certificado de inspección',
    'Comprobar el certificado', 'Descargar CSV', 'Protocolos', 'Hosts', 'Solicitudes correctas', 'Pausa', 'Continuar', 'En vivo',
    'Versión', 'Ayuda y comentarios', 'Funcionamiento local', 'Abrir la lista de puertos', 'Nombre de usuario', 'Cargando…', 'Ejecutar prueba',
    'Cuerpo', 'General', 'Cabeceras de la solicitud', 'Cabeceras de la respuesta', 'Buscar URL o puerto', 'Categoría', 'El host contiene',
    'Ruta del programa', 'Carpeta de caché', 'User agent', 'Modo proxy', 'Abrir una ventana privada', 'Regla de URL',
    'Hay que escribir la contraseña de nuevo', 'Escribir de nuevo', 'Mostrar los {n} hosts', 'Todos los hosts, los más activos primero. El CSV los contiene todos.', 'La descarga es una copia de seguridad: contiene las contraseñas del proveedor y la sesión en texto claro. Guárdela en privado.', 'La configuración tal como la tiene el gestor ahora, tal como la recibe el archivo de datos en el próximo guardado.'],
};

export const MESSAGES = Object.fromEntries(Object.entries(TABLE).map(([lang, texts]) => {
  if (texts.length !== KEYS.length) throw new Error(`messages for ${lang}: ${texts.length} texts for ${KEYS.length} keys`);
  return [lang, Object.fromEntries(KEYS.map((k, i) => [k, texts[i]]))];
}));

// Texts kept by topic in their own files, keyed by the English wording and then the language.
for (const extra of [BROWSER_TRUST_MESSAGES]) {
  for (const [key, byLang] of Object.entries(extra)) {
    for (const [lang, text] of Object.entries(byLang)) if (MESSAGES[lang]) MESSAGES[lang][key] = text;
  }
}
