// Translations of the texts about starting the manager at login, keyed by the English wording,
// one entry per language of messages.js.
export const AUTOSTART_MESSAGES = {
  'Start at login': {
    'zh-tw': '登入時啟動', fr: 'Démarrer à l’ouverture de session', vi: 'Khởi động khi đăng nhập', es: 'Iniciar al iniciar sesión' },
  'Start Vostek Proxy Manager when I log in': {
    'zh-tw': '登入時啟動 Vostek Proxy Manager', fr: 'Démarrer Vostek Proxy Manager à l’ouverture de ma session',
    vi: 'Khởi động Vostek Proxy Manager khi tôi đăng nhập', es: 'Iniciar Vostek Proxy Manager cuando inicie sesión' },
  'Your desktop starts the manager, and with it your ports, each time you log in. The entry is {path}.': {
    'zh-tw': '每次登入時，桌面會啟動管理器及您的連接埠。項目檔為 {path}。',
    fr: 'Votre bureau démarre le gestionnaire, et avec lui vos ports, à chaque ouverture de session. L’entrée est {path}.',
    vi: 'Mỗi lần bạn đăng nhập, màn hình nền sẽ khởi động trình quản lý cùng các cổng của bạn. Mục khởi động là {path}.',
    es: 'Su escritorio inicia el gestor, y con él sus puertos, cada vez que inicia sesión. La entrada es {path}.' },
  'The manager now starts when you log in.': {
    'zh-tw': '管理器現在會在登入時啟動。', fr: 'Le gestionnaire démarre désormais à l’ouverture de session.',
    vi: 'Trình quản lý nay sẽ khởi động khi bạn đăng nhập.', es: 'El gestor ahora se inicia al iniciar sesión.' },
  'The manager no longer starts when you log in.': {
    'zh-tw': '管理器不再於登入時啟動。', fr: 'Le gestionnaire ne démarre plus à l’ouverture de session.',
    vi: 'Trình quản lý không còn khởi động khi bạn đăng nhập.', es: 'El gestor ya no se inicia al iniciar sesión.' },
  'Starting at login could not be changed': {
    'zh-tw': '無法變更登入時啟動', fr: 'Le démarrage à l’ouverture de session n’a pas pu être modifié',
    vi: 'Không thể thay đổi việc khởi động khi đăng nhập', es: 'No se pudo cambiar el inicio al iniciar sesión' },
  'Starting at login could not be read': {
    'zh-tw': '無法讀取登入時啟動的狀態', fr: 'Le démarrage à l’ouverture de session n’a pas pu être lu',
    vi: 'Không thể đọc trạng thái khởi động khi đăng nhập', es: 'No se pudo leer el inicio al iniciar sesión' },
};
