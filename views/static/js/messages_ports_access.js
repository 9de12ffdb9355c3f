// Translations of the texts about who may use the ports, the port test's address and the checks
// of the New-port form, keyed by the English wording, one entry per language of messages.js.
export const PORTS_ACCESS_MESSAGES = {
  'Accept clients from': { 'zh-tw': '接受用戶端來源', fr: 'Accepter les clients de', vi: 'Nhận máy khách từ', es: 'Aceptar clientes de' },
  'This computer only': { 'zh-tw': '僅限本機', fr: 'Cet ordinateur seulement', vi: 'Chỉ máy tính này', es: 'Solo este equipo' },
  'My local network (the lists apply)': {
    'zh-tw': '我的區域網路（套用清單）', fr: 'Mon réseau local (les listes s’appliquent)',
    vi: 'Mạng cục bộ của tôi (áp dụng các danh sách)', es: 'Mi red local (se aplican las listas)' },
  'Who may use the ports could not be read': {
    'zh-tw': '無法讀取誰可以使用連接埠', fr: 'Impossible de lire qui peut utiliser les ports',
    vi: 'Không đọc được ai có thể dùng các cổng', es: 'No se pudo leer quién puede usar los puertos' },
  'Who may use the ports could not be changed': {
    'zh-tw': '無法變更誰可以使用連接埠', fr: 'Impossible de changer qui peut utiliser les ports',
    vi: 'Không đổi được ai có thể dùng các cổng', es: 'No se pudo cambiar quién puede usar los puertos' },
  'Applies to every proxy and inspection port at once, for the next connection.': {
    'zh-tw': '立即套用到每個代理與檢查連接埠，從下一個連線起生效。',
    fr: 'S’applique aussitôt à chaque port proxy et d’inspection, dès la connexion suivante.',
    vi: 'Áp dụng ngay cho mọi cổng proxy và cổng kiểm tra, từ kết nối tiếp theo.',
    es: 'Se aplica de inmediato a cada puerto proxy y de inspección, desde la próxima conexión.' },
  'Not chosen yet: this computer only while no client list is set, the local network once one is.': {
    'zh-tw': '尚未選擇：未設定用戶端清單時僅限本機，設定後為區域網路。',
    fr: 'Pas encore choisi : cet ordinateur seulement tant qu’aucune liste de clients n’est définie, le réseau local dès qu’il y en a une.',
    vi: 'Chưa chọn: chỉ máy tính này khi chưa đặt danh sách máy khách nào, mạng cục bộ khi đã đặt.',
    es: 'Aún sin elegir: solo este equipo mientras no haya ninguna lista de clientes, la red local en cuanto haya una.' },
  'The ports now accept clients from: {choice}.': {
    'zh-tw': '連接埠現在接受的用戶端來源：{choice}。', fr: 'Les ports acceptent désormais les clients de : {choice}.',
    vi: 'Các cổng giờ nhận máy khách từ: {choice}.', es: 'Los puertos aceptan ahora clientes de: {choice}.' },
  'Other machines on your network can spend your upstream traffic through the ports. Let them only when you mean to.': {
    'zh-tw': '網路上的其他電腦可以透過連接埠耗用你的上游流量。只在你有意如此時才允許。',
    fr: 'D’autres machines de votre réseau peuvent consommer votre trafic amont par les ports. Ne le permettez que si vous le voulez.',
    vi: 'Các máy khác trong mạng có thể dùng lưu lượng thượng nguồn của bạn qua các cổng. Chỉ cho phép khi bạn thật sự muốn.',
    es: 'Otros equipos de su red pueden gastar su tráfico de origen a través de los puertos. Permítalo solo si lo desea.' },
  'Clients accepted from: {choice}': {
    'zh-tw': '接受的用戶端來源：{choice}', fr: 'Clients acceptés de : {choice}',
    vi: 'Nhận máy khách từ: {choice}', es: 'Clientes aceptados de: {choice}' },
  'Tests {url} through the upstream SOCKS5 server {server} as {user}.': {
    'zh-tw': '以 {user} 透過上游 SOCKS5 伺服器 {server} 測試 {url}。',
    fr: 'Teste {url} par le serveur SOCKS5 amont {server} en tant que {user}.',
    vi: 'Kiểm tra {url} qua máy chủ SOCKS5 thượng nguồn {server} với tên {user}.',
    es: 'Prueba {url} a través del servidor SOCKS5 de origen {server} como {user}.' },
  'No test address: type one (the manager has no default test address).': {
    'zh-tw': '沒有測試位址：請輸入一個（管理程式沒有預設的測試位址）。',
    fr: 'Aucune adresse de test : saisissez-en une (le gestionnaire n’a pas d’adresse de test par défaut).',
    vi: 'Không có địa chỉ kiểm tra: hãy nhập một địa chỉ (trình quản lý không có địa chỉ kiểm tra mặc định).',
    es: 'No hay dirección de prueba: escriba una (el gestor no tiene dirección de prueba predeterminada).' },
  'The server {server} has no port: write it as host:port, for example proxy.example.com:1080.': {
    'zh-tw': '伺服器 {server} 沒有連接埠：請寫成 host:port，例如 proxy.example.com:1080。',
    fr: 'Le serveur {server} n’a pas de port : écrivez-le host:port, par exemple proxy.example.com:1080.',
    vi: 'Máy chủ {server} thiếu cổng: hãy viết dạng host:port, ví dụ proxy.example.com:1080.',
    es: 'El servidor {server} no tiene puerto: escríbalo como host:port, por ejemplo proxy.example.com:1080.' },
  'The server {server} is not host:port with a port from 1 to 65535.': {
    'zh-tw': '伺服器 {server} 不是 host:port 形式，或連接埠不在 1 到 65535 之間。',
    fr: 'Le serveur {server} n’est pas de la forme host:port avec un port de 1 à 65535.',
    vi: 'Máy chủ {server} không ở dạng host:port với cổng từ 1 đến 65535.',
    es: 'El servidor {server} no tiene la forma host:port con un puerto de 1 a 65535.' },
  'The local port must be a whole number from 1 to 65535, or empty for the next free port.': {
    'zh-tw': '本機連接埠必須是 1 到 65535 的整數，或留空以使用下一個可用連接埠。',
    fr: 'Le port local doit être un nombre entier de 1 à 65535, ou vide pour le prochain port libre.',
    vi: 'Cổng cục bộ phải là số nguyên từ 1 đến 65535, hoặc để trống để dùng cổng trống tiếp theo.',
    es: 'El puerto local debe ser un número entero de 1 a 65535, o vacío para el siguiente puerto libre.' },
  'Duplicate': { 'zh-tw': '建立副本', fr: 'Dupliquer', vi: 'Nhân bản', es: 'Duplicar' },
};
