import { AUTOSTART_MESSAGES } from './messages_autostart.js';
import { BROWSER_TRUST_MESSAGES } from './messages_browser_trust.js';
import { HAR_EXIT_MESSAGES } from './messages_har_exit.js';
import { LOG_MESSAGES } from './messages_logs.js';
import { BULK_MESSAGES } from './messages_bulk.js';
import { PAGE_MESSAGES } from './messages_pages.js';
import { PORTS_ACCESS_MESSAGES } from './messages_ports_access.js';

// Translations of the interface texts. Each message is keyed by its English wording, the text
// the code passes to t() and shows when a language has no translation; under it each language
// gives its own text. A message added, moved or removed leaves every other one as it was.
const INTERFACE_MESSAGES = {
  'Ports': { 'zh-tw': '連接埠', fr: 'Ports', vi: 'Cổng', es: 'Puertos' },
  'Rules': { 'zh-tw': '規則', fr: 'Règles', vi: 'Quy tắc', es: 'Reglas' },
  'Name and access': { 'zh-tw': '名稱與存取', fr: 'Nom et accès', vi: 'Tên và truy cập', es: 'Nombre y acceso' },
  'Browser': { 'zh-tw': '瀏覽器', fr: 'Navigateur', vi: 'Trình duyệt', es: 'Navegador' },
  'Log': { 'zh-tw': '日誌', fr: 'Journal', vi: 'Nhật ký', es: 'Registro' },
  'Statistics': { 'zh-tw': '統計', fr: 'Statistiques', vi: 'Thống kê', es: 'Estadísticas' },
  'Live monitor': { 'zh-tw': '即時監控', fr: 'Suivi en direct', vi: 'Giám sát trực tiếp', es: 'Monitor en vivo' },
  'General settings': { 'zh-tw': '一般設定', fr: 'Réglages généraux', vi: 'Cài đặt chung', es: 'Ajustes generales' },
  'Configuration': { 'zh-tw': '設定檔', fr: 'Configuration', vi: 'Cấu hình', es: 'Configuración' },
  'Help': { 'zh-tw': '說明', fr: 'Aide', vi: 'Trợ giúp', es: 'Ayuda' },
  'Traffic': { 'zh-tw': '流量', fr: 'Trafic', vi: 'Lưu lượng', es: 'Tráfico' },
  'Manager': { 'zh-tw': '管理', fr: 'Gestionnaire', vi: 'Quản lý', es: 'Gestor' },
  'Language': { 'zh-tw': '語言', fr: 'Langue', vi: 'Ngôn ngữ', es: 'Idioma' },
  'Local mode': { 'zh-tw': '本機模式', fr: 'Mode local', vi: 'Chế độ cục bộ', es: 'Modo local' },
  'Sign in': { 'zh-tw': '登入', fr: 'Se connecter', vi: 'Đăng nhập', es: 'Iniciar sesión' },
  'Sign out': { 'zh-tw': '登出', fr: 'Se déconnecter', vi: 'Đăng xuất', es: 'Cerrar sesión' },
  'State': { 'zh-tw': '狀態', fr: 'État', vi: 'Trạng thái', es: 'Estado' },
  'Actions': { 'zh-tw': '操作', fr: 'Actions', vi: 'Thao tác', es: 'Acciones' },
  'Open': { 'zh-tw': '開啟', fr: 'Ouvert', vi: 'Mở', es: 'Abierto' },
  'Closed': { 'zh-tw': '已關閉', fr: 'Fermé', vi: 'Đã đóng', es: 'Cerrado' },
  'Close': { 'zh-tw': '關閉', fr: 'Fermer', vi: 'Đóng', es: 'Cerrar' },
  'Test': { 'zh-tw': '測試', fr: 'Tester', vi: 'Kiểm tra', es: 'Probar' },
  'Open browser': { 'zh-tw': '開啟瀏覽器', fr: 'Ouvrir le navigateur', vi: 'Mở trình duyệt', es: 'Abrir navegador' },
  'Close browser': { 'zh-tw': '關閉瀏覽器', fr: 'Fermer le navigateur', vi: 'Đóng trình duyệt', es: 'Cerrar navegador' },
  'Copy': { 'zh-tw': '複製', fr: 'Copier', vi: 'Sao chép', es: 'Copiar' },
  'Delete': { 'zh-tw': '刪除', fr: 'Supprimer', vi: 'Xóa', es: 'Eliminar' },
  'Browser settings': {
    'zh-tw': '瀏覽器設定', fr: 'Réglages du navigateur', vi: 'Cài đặt trình duyệt', es: 'Ajustes del navegador' },
  'New port': { 'zh-tw': '新增連接埠', fr: 'Nouveau port', vi: 'Cổng mới', es: 'Nuevo puerto' },
  'Close all': { 'zh-tw': '全部關閉', fr: 'Tout fermer', vi: 'Đóng tất cả', es: 'Cerrar todos' },
  'Export CSV': { 'zh-tw': '匯出 CSV', fr: 'Exporter en CSV', vi: 'Xuất CSV', es: 'Exportar CSV' },
  'Filter by name, user or port': {
    'zh-tw': '依名稱、使用者或連接埠篩選', fr: 'Filtrer par nom, utilisateur ou port', vi: 'Lọc theo tên, người dùng hoặc cổng',
    es: 'Filtrar por nombre, usuario o puerto' },
  'Running': { 'zh-tw': '執行中', fr: 'En marche', vi: 'Đang chạy', es: 'En marcha' },
  'Not running': { 'zh-tw': '未執行', fr: 'Arrêté', vi: 'Không chạy', es: 'Detenido' },
  'Save': { 'zh-tw': '儲存', fr: 'Enregistrer', vi: 'Lưu', es: 'Guardar' },
  'Cancel': { 'zh-tw': '取消', fr: 'Annuler', vi: 'Hủy', es: 'Cancelar' },
  'Refresh': { 'zh-tw': '重新整理', fr: 'Actualiser', vi: 'Làm mới', es: 'Actualizar' },
  'Download': { 'zh-tw': '下載', fr: 'Télécharger', vi: 'Tải xuống', es: 'Descargar' },
  'Clear log': { 'zh-tw': '清除日誌', fr: 'Vider le journal', vi: 'Xóa nhật ký', es: 'Vaciar registro' },
  'Port': { 'zh-tw': '連接埠', fr: 'Port', vi: 'Cổng', es: 'Puerto' },
  'All proxy ports': {
    'zh-tw': '所有代理連接埠', fr: 'Tous les ports proxy', vi: 'Tất cả cổng proxy', es: 'Todos los puertos proxy' },
  'Any protocol': { 'zh-tw': '任何協定', fr: 'Tout protocole', vi: 'Mọi giao thức', es: 'Cualquier protocolo' },
  'Protocol': { 'zh-tw': '協定', fr: 'Protocole', vi: 'Giao thức', es: 'Protocolo' },
  'Host': { 'zh-tw': '主機', fr: 'Hôte', vi: 'Máy chủ đích', es: 'Host' },
  'Time': { 'zh-tw': '時間', fr: 'Heure', vi: 'Thời gian', es: 'Hora' },
  'Code': { 'zh-tw': '代碼', fr: 'Code', vi: 'Mã', es: 'Código' },
  'URL': { 'zh-tw': '網址', fr: 'URL', vi: 'URL', es: 'URL' },
  'Duration': { 'zh-tw': '耗時', fr: 'Durée', vi: 'Thời lượng', es: 'Duración' },
  'Note': { 'zh-tw': '備註', fr: 'Remarque', vi: 'Ghi chú', es: 'Nota' },
  'Requests': { 'zh-tw': '請求數', fr: 'Requêtes', vi: 'Yêu cầu', es: 'Solicitudes' },
  'Name': { 'zh-tw': '名稱', fr: 'Nom', vi: 'Tên', es: 'Nombre' },
  'Password': { 'zh-tw': '密碼', fr: 'Mot de passe', vi: 'Mật khẩu', es: 'Contraseña' },
  'Server': { 'zh-tw': '伺服器', fr: 'Serveur', vi: 'Máy chủ', es: 'Servidor' },
  'Country': { 'zh-tw': '國家', fr: 'Pays', vi: 'Quốc gia', es: 'País' },
  'City': { 'zh-tw': '城市', fr: 'Ville', vi: 'Thành phố', es: 'Ciudad' },
  'Session': { 'zh-tw': '工作階段', fr: 'Session', vi: 'Phiên', es: 'Sesión' },
  'Minutes': { 'zh-tw': '分鐘', fr: 'Minutes', vi: 'Phút', es: 'Minutos' },
  'Upstream user name': {
    'zh-tw': '上游使用者名稱', fr: 'Utilisateur amont', vi: 'Tên người dùng upstream', es: 'Usuario del proveedor' },
  'Local port': { 'zh-tw': '本機連接埠', fr: 'Port local', vi: 'Cổng cục bộ', es: 'Puerto local' },
  'Make port': { 'zh-tw': '建立連接埠', fr: 'Créer le port', vi: 'Tạo cổng', es: 'Crear puerto' },
  'White list': { 'zh-tw': '白名單', fr: 'Liste blanche', vi: 'Danh sách trắng', es: 'Lista blanca' },
  'Black list': { 'zh-tw': '黑名單', fr: 'Liste noire', vi: 'Danh sách đen', es: 'Lista negra' },
  'Client addresses': {
    'zh-tw': '用戶端位址', fr: 'Adresses des clients', vi: 'Địa chỉ máy khách', es: 'Direcciones de clientes' },
  'Destination domains': {
    'zh-tw': '目標網域', fr: 'Domaines de destination', vi: 'Tên miền đích', es: 'Dominios de destino' },
  'Allow only the white list': {
    'zh-tw': '只允許白名單', fr: 'N’autoriser que la liste blanche', vi: 'Chỉ cho phép danh sách trắng',
    es: 'Permitir solo la lista blanca' },
  'Refuse the black list': {
    'zh-tw': '拒絕黑名單', fr: 'Refuser la liste noire', vi: 'Từ chối danh sách đen', es: 'Rechazar la lista negra' },
  'Add': { 'zh-tw': '新增', fr: 'Ajouter', vi: 'Thêm', es: 'Añadir' },
  'Global whitelists': {
    'zh-tw': '全域白名單', fr: 'Listes blanches globales', vi: 'Danh sách trắng chung', es: 'Listas blancas globales' },
  'Columns of the port table': {
    'zh-tw': '連接埠表格的欄位', fr: 'Colonnes du tableau des ports', vi: 'Các cột của bảng cổng',
    es: 'Columnas de la tabla de puertos' },
  'Save columns': { 'zh-tw': '儲存欄位', fr: 'Enregistrer les colonnes', vi: 'Lưu cột', es: 'Guardar columnas' },
  'Save whitelists': {
    'zh-tw': '儲存白名單', fr: 'Enregistrer les listes', vi: 'Lưu danh sách trắng', es: 'Guardar listas' },
  'Inspection certificate': {
    'zh-tw': '檢測憑證', fr: 'Certificat d’inspection', vi: 'Chứng chỉ kiểm tra', es: 'Certificado de inspección' },
  'Check the certificate': {
    'zh-tw': '檢查憑證', fr: 'Vérifier le certificat', vi: 'Kiểm tra chứng chỉ', es: 'Comprobar el certificado' },
  'Download CSV': { 'zh-tw': '下載 CSV', fr: 'Télécharger en CSV', vi: 'Tải CSV', es: 'Descargar CSV' },
  'Protocols': { 'zh-tw': '協定', fr: 'Protocoles', vi: 'Giao thức', es: 'Protocolos' },
  'Hosts': { 'zh-tw': '主機', fr: 'Hôtes', vi: 'Máy chủ đích', es: 'Hosts' },
  'Successful requests': {
    'zh-tw': '成功請求', fr: 'Requêtes réussies', vi: 'Yêu cầu thành công', es: 'Solicitudes correctas' },
  'Pause': { 'zh-tw': '暫停', fr: 'Pause', vi: 'Tạm dừng', es: 'Pausa' },
  'Resume': { 'zh-tw': '繼續', fr: 'Reprendre', vi: 'Tiếp tục', es: 'Continuar' },
  'Live': { 'zh-tw': '即時', fr: 'En direct', vi: 'Trực tiếp', es: 'En vivo' },
  'Version': { 'zh-tw': '版本', fr: 'Version', vi: 'Phiên bản', es: 'Versión' },
  'Help and feedback': { 'zh-tw': '說明與意見回饋', fr: 'Aide et avis', vi: 'Trợ giúp và góp ý', es: 'Ayuda y comentarios' },
  'Working locally': {
    'zh-tw': '本機運作', fr: 'Fonctionnement local', vi: 'Hoạt động cục bộ', es: 'Funcionamiento local' },
  'Open the port list': {
    'zh-tw': '開啟連接埠清單', fr: 'Ouvrir la liste des ports', vi: 'Mở danh sách cổng', es: 'Abrir la lista de puertos' },
  'User name': { 'zh-tw': '使用者名稱', fr: 'Nom d’utilisateur', vi: 'Tên người dùng', es: 'Nombre de usuario' },
  'Loading…': { 'zh-tw': '載入中…', fr: 'Chargement…', vi: 'Đang tải…', es: 'Cargando…' },
  'Run test': { 'zh-tw': '執行測試', fr: 'Lancer le test', vi: 'Chạy kiểm tra', es: 'Ejecutar prueba' },
  'Body': { 'zh-tw': '內容', fr: 'Corps', vi: 'Nội dung', es: 'Cuerpo' },
  'General': { 'zh-tw': '一般', fr: 'Général', vi: 'Chung', es: 'General' },
  'Request Headers': {
    'zh-tw': '請求標頭', fr: 'En-têtes de requête', vi: 'Tiêu đề yêu cầu', es: 'Cabeceras de la solicitud' },
  'Response Headers': {
    'zh-tw': '回應標頭', fr: 'En-têtes de réponse', vi: 'Tiêu đề phản hồi', es: 'Cabeceras de la respuesta' },
  'Search URL or port': {
    'zh-tw': '搜尋網址或連接埠', fr: 'Chercher une URL ou un port', vi: 'Tìm URL hoặc cổng', es: 'Buscar URL o puerto' },
  'Category': { 'zh-tw': '分類', fr: 'Catégorie', vi: 'Danh mục', es: 'Categoría' },
  'Host contains': { 'zh-tw': '主機包含', fr: 'Hôte contient', vi: 'Máy chủ chứa', es: 'El host contiene' },
  'Program path': { 'zh-tw': '程式路徑', fr: 'Chemin du programme', vi: 'Đường dẫn chương trình', es: 'Ruta del programa' },
  'Cache folder': { 'zh-tw': '快取資料夾', fr: 'Dossier du cache', vi: 'Thư mục bộ nhớ đệm', es: 'Carpeta de caché' },
  'User agent': { 'zh-tw': '使用者代理', fr: 'User agent', vi: 'User agent', es: 'User agent' },
  'Proxy mode': { 'zh-tw': '代理模式', fr: 'Mode proxy', vi: 'Chế độ proxy', es: 'Modo proxy' },
  'Open a private window': {
    'zh-tw': '開啟無痕視窗', fr: 'Ouvrir une fenêtre privée', vi: 'Mở cửa sổ riêng tư', es: 'Abrir una ventana privada' },
  'URL rule': { 'zh-tw': '網址規則', fr: 'Règle d’URL', vi: 'Quy tắc URL', es: 'Regla de URL' },
  'Password must be entered again': {
    'zh-tw': '必須重新輸入密碼', fr: 'Mot de passe à saisir de nouveau', vi: 'Cần nhập lại mật khẩu',
    es: 'Hay que escribir la contraseña de nuevo' },
  'Enter again': { 'zh-tw': '重新輸入', fr: 'À ressaisir', vi: 'Nhập lại', es: 'Escribir de nuevo' },
  'Show all {n} hosts': {
    'zh-tw': '顯示全部 {n} 個主機', fr: 'Afficher les {n} hôtes', vi: 'Hiện tất cả {n} máy chủ', es: 'Mostrar los {n} hosts' },
  'Every host, the busiest first. The CSV holds them all.': {
    'zh-tw': '所有主機，最繁忙的在前。CSV 包含全部。', fr: 'Tous les hôtes, les plus actifs d’abord. Le CSV les contient tous.',
    vi: 'Mọi máy chủ, bận nhất trước. Tệp CSV chứa tất cả.',
    es: 'Todos los hosts, los más activos primero. El CSV los contiene todos.' },
  'The download is a backup: it holds the upstream passwords and the session in clear text. Keep it private.': {
    'zh-tw': '下載檔是備份：其中的上游密碼與工作階段為明文。請妥善保管。',
    fr: 'Le téléchargement est une sauvegarde : il contient les mots de passe amont et la session en clair. Gardez-le privé.',
    vi: 'Tệp tải xuống là bản sao lưu: chứa mật khẩu upstream và phiên ở dạng văn bản thường. Hãy giữ kín.',
    es: 'La descarga es una copia de seguridad: contiene las contraseñas del proveedor y la sesión en texto claro. Guárdela en privado.' },
  'The configuration as the manager holds it now, as the data file gets it at the next save.': {
    'zh-tw': '管理器目前持有的設定，下次儲存時寫入資料檔。',
    fr: 'La configuration telle que le gestionnaire la détient, telle que le fichier de données la reçoit au prochain enregistrement.',
    vi: 'Cấu hình mà trình quản lý đang giữ, sẽ ghi vào tệp dữ liệu ở lần lưu tới.',
    es: 'La configuración tal como la tiene el gestor ahora, tal como la recibe el archivo de datos en el próximo guardado.' },
};

// The languages with translations, as i18n.js names them; English needs none.
export const TRANSLATED_LANGS = ['zh-tw', 'fr', 'vi', 'es'];

// Texts kept by topic in files of their own, in the same form.
export const MESSAGE_SOURCES = [INTERFACE_MESSAGES, BROWSER_TRUST_MESSAGES, HAR_EXIT_MESSAGES, LOG_MESSAGES,
  BULK_MESSAGES, AUTOSTART_MESSAGES, PAGE_MESSAGES,
  PORTS_ACCESS_MESSAGES];

// Language, then English wording, to the translated text: what t() looks up.
export const MESSAGES = Object.fromEntries(TRANSLATED_LANGS.map(lang => [lang, {}]));
for (const source of MESSAGE_SOURCES) {
  for (const [key, byLang] of Object.entries(source)) {
    for (const [lang, text] of Object.entries(byLang)) if (MESSAGES[lang]) MESSAGES[lang][key] = text;
  }
}
