// Translations of the texts about work on many ports at once (import, multiply, fresh sessions),
// keyed by the English wording, one entry per language of messages.js.
export const BULK_MESSAGES = {
  'Import list': { 'zh-tw': '匯入清單', fr: 'Importer une liste', vi: 'Nhập danh sách', es: 'Importar lista' },
  'Import a list of ports': {
    'zh-tw': '匯入連接埠清單', fr: 'Importer une liste de ports', vi: 'Nhập danh sách cổng', es: 'Importar una lista de puertos' },
  'One proxy a line: host:port:user:pass, user:pass@host:port, socks5://user:pass@host:port, or the CSV that “Export CSV” writes. Blank lines and lines starting with # are skipped.': {
    'zh-tw': '每行一個代理：host:port:user:pass、user:pass@host:port、socks5://user:pass@host:port，或「匯出 CSV」寫出的 CSV。空行與以 # 開頭的行會略過。',
    fr: 'Un proxy par ligne : host:port:user:pass, user:pass@host:port, socks5://user:pass@host:port, ou le CSV qu’écrit « Exporter en CSV ». Les lignes vides et celles qui commencent par # sont ignorées.',
    vi: 'Mỗi dòng một proxy: host:port:user:pass, user:pass@host:port, socks5://user:pass@host:port, hoặc tệp CSV do “Xuất CSV” ghi. Dòng trống và dòng bắt đầu bằng # được bỏ qua.',
    es: 'Un proxy por línea: host:port:user:pass, user:pass@host:port, socks5://user:pass@host:port, o el CSV que escribe «Exportar CSV». Se omiten las líneas vacías y las que empiezan por #.' },
  'Proxy list': { 'zh-tw': '代理清單', fr: 'Liste de proxys', vi: 'Danh sách proxy', es: 'Lista de proxies' },
  'Or choose a file': { 'zh-tw': '或選擇檔案', fr: 'Ou choisir un fichier', vi: 'Hoặc chọn tệp', es: 'O elija un archivo' },
  'First local port': { 'zh-tw': '第一個本機連接埠', fr: 'Premier port local', vi: 'Cổng cục bộ đầu tiên', es: 'Primer puerto local' },
  'Empty: the next free ports after the highest port': {
    'zh-tw': '留空：取最大連接埠之後的可用連接埠', fr: 'Vide : les ports libres qui suivent le port le plus élevé',
    vi: 'Để trống: các cổng trống sau cổng cao nhất', es: 'Vacío: los puertos libres tras el puerto más alto' },
  'Preview': { 'zh-tw': '預覽', fr: 'Aperçu', vi: 'Xem trước', es: 'Vista previa' },
  'Make ports': { 'zh-tw': '建立連接埠', fr: 'Créer les ports', vi: 'Tạo cổng', es: 'Crear puertos' },
  'Make ports ({n})': { 'zh-tw': '建立連接埠（{n}）', fr: 'Créer les ports ({n})', vi: 'Tạo cổng ({n})', es: 'Crear puertos ({n})' },
  'Paste a list or choose a file first.': {
    'zh-tw': '請先貼上清單或選擇檔案。', fr: 'Collez d’abord une liste ou choisissez un fichier.',
    vi: 'Hãy dán danh sách hoặc chọn tệp trước.', es: 'Pegue primero una lista o elija un archivo.' },
  'Reading the list…': { 'zh-tw': '正在讀取清單…', fr: 'Lecture de la liste…', vi: 'Đang đọc danh sách…', es: 'Leyendo la lista…' },
  'Ports to make: {n}. Rejected lines: {r}. Skipped: {s} (blank, comments, CSV header).': {
    'zh-tw': '要建立的連接埠：{n}。被拒絕的行：{r}。略過：{s}（空行、註解、CSV 標題）。',
    fr: 'Ports à créer : {n}. Lignes refusées : {r}. Ignorées : {s} (vides, commentaires, en-tête CSV).',
    vi: 'Cổng sẽ tạo: {n}. Dòng bị từ chối: {r}. Bỏ qua: {s} (trống, chú thích, tiêu đề CSV).',
    es: 'Puertos que se crearán: {n}. Líneas rechazadas: {r}. Omitidas: {s} (vacías, comentarios, encabezado CSV).' },
  'Ports to make': { 'zh-tw': '要建立的連接埠', fr: 'Ports à créer', vi: 'Cổng sẽ tạo', es: 'Puertos que se crearán' },
  'Rejected lines': { 'zh-tw': '被拒絕的行', fr: 'Lignes refusées', vi: 'Dòng bị từ chối', es: 'Líneas rechazadas' },
  'Line': { 'zh-tw': '行', fr: 'Ligne', vi: 'Dòng', es: 'Línea' },
  'Why': { 'zh-tw': '原因', fr: 'Raison', vi: 'Lý do', es: 'Motivo' },
  'Text': { 'zh-tw': '內容', fr: 'Texte', vi: 'Nội dung', es: 'Texto' },
  'The first {shown} of {n} are shown.': {
    'zh-tw': '顯示 {n} 筆中的前 {shown} 筆。', fr: 'Les {shown} premiers sur {n} sont affichés.',
    vi: 'Hiển thị {shown} mục đầu trong {n}.', es: 'Se muestran los primeros {shown} de {n}.' },
  '{name}: {n} bytes, shown above.': {
    'zh-tw': '{name}：{n} 位元組，已顯示於上方。', fr: '{name} : {n} octets, affichés ci-dessus.',
    vi: '{name}: {n} byte, hiển thị ở trên.', es: '{name}: {n} bytes, mostrados arriba.' },
  '{name}: {n} bytes, not UTF-8 text; it is imported byte for byte.': {
    'zh-tw': '{name}：{n} 位元組，不是 UTF-8 文字；將逐位元組匯入。',
    fr: '{name} : {n} octets, pas du texte UTF-8 ; il est importé octet pour octet.',
    vi: '{name}: {n} byte, không phải văn bản UTF-8; sẽ được nhập nguyên từng byte.',
    es: '{name}: {n} bytes, no es texto UTF-8; se importa byte a byte.' },
  'No line of the list can be made into a port.': {
    'zh-tw': '清單中沒有可建立連接埠的行。', fr: 'Aucune ligne de la liste ne peut devenir un port.',
    vi: 'Không dòng nào trong danh sách tạo được cổng.', es: 'Ninguna línea de la lista puede convertirse en un puerto.' },
  'Nothing was made: {msg}': {
    'zh-tw': '未建立任何連接埠：{msg}', fr: 'Rien n’a été créé : {msg}', vi: 'Chưa tạo gì: {msg}', es: 'No se creó nada: {msg}' },
  'Ports made: {n} ({first} to {last}).': {
    'zh-tw': '已建立連接埠：{n} 個（{first} 至 {last}）。', fr: 'Ports créés : {n} (de {first} à {last}).',
    vi: 'Đã tạo cổng: {n} (từ {first} đến {last}).', es: 'Puertos creados: {n} (de {first} a {last}).' },
  'Multiply…': { 'zh-tw': '複製多份…', fr: 'Multiplier…', vi: 'Nhân bản…', es: 'Multiplicar…' },
  'Multiply port {port}': {
    'zh-tw': '複製連接埠 {port} 多份', fr: 'Multiplier le port {port}', vi: 'Nhân bản cổng {port}', es: 'Multiplicar el puerto {port}' },
  'Copies take the next free local ports. Each copy of a port that keeps a session gets its own session id, so that each leaves from its own address.': {
    'zh-tw': '副本使用接下來的可用本機連接埠。保留工作階段的連接埠，每個副本都有自己的工作階段 ID，因此各自從不同的位址連出。',
    fr: 'Les copies prennent les ports locaux libres suivants. Chaque copie d’un port qui garde une session reçoit son propre identifiant de session, et sort donc par sa propre adresse.',
    vi: 'Các bản sao dùng các cổng cục bộ trống tiếp theo. Mỗi bản sao của cổng giữ phiên có mã phiên riêng, nên mỗi bản đi ra từ địa chỉ riêng.',
    es: 'Las copias toman los siguientes puertos locales libres. Cada copia de un puerto que mantiene una sesión recibe su propio id de sesión, así que cada una sale por su propia dirección.' },
  'Number of copies': { 'zh-tw': '副本數量', fr: 'Nombre de copies', vi: 'Số bản sao', es: 'Número de copias' },
  '1 to 500': { 'zh-tw': '1 至 500', fr: 'de 1 à 500', vi: 'từ 1 đến 500', es: 'de 1 a 500' },
  'Make copies': { 'zh-tw': '建立副本', fr: 'Créer les copies', vi: 'Tạo bản sao', es: 'Crear copias' },
  'Copies of port {port} made: {n} ({first} to {last}).': {
    'zh-tw': '已建立連接埠 {port} 的副本：{n} 個（{first} 至 {last}）。', fr: 'Copies du port {port} créées : {n} (de {first} à {last}).',
    vi: 'Đã tạo bản sao của cổng {port}: {n} (từ {first} đến {last}).', es: 'Copias del puerto {port} creadas: {n} (de {first} a {last}).' },
  'New session': { 'zh-tw': '新工作階段', fr: 'Nouvelle session', vi: 'Phiên mới', es: 'Nueva sesión' },
  'Port {port} has a new session ({id}): its next connections leave from a new address.': {
    'zh-tw': '連接埠 {port} 有了新的工作階段（{id}）：之後的連線將從新位址連出。',
    fr: 'Le port {port} a une nouvelle session ({id}) : ses prochaines connexions sortent par une nouvelle adresse.',
    vi: 'Cổng {port} có phiên mới ({id}): các kết nối tiếp theo đi ra từ địa chỉ mới.',
    es: 'El puerto {port} tiene una sesión nueva ({id}): sus próximas conexiones salen por una dirección nueva.' },
  'Port {port} could not get a new session': {
    'zh-tw': '連接埠 {port} 無法取得新工作階段', fr: 'Le port {port} n’a pas pu recevoir de nouvelle session',
    vi: 'Cổng {port} không nhận được phiên mới', es: 'El puerto {port} no pudo recibir una sesión nueva' },
  'Session schedule…': { 'zh-tw': '工作階段排程…', fr: 'Planning de session…', vi: 'Lịch đổi phiên…', es: 'Programa de sesión…' },
  'Session schedule of port {port}': {
    'zh-tw': '連接埠 {port} 的工作階段排程', fr: 'Planning de session du port {port}', vi: 'Lịch đổi phiên của cổng {port}',
    es: 'Programa de sesión del puerto {port}' },
  'The port gets a new session id, and so a new exit address, every so many minutes. 0 turns the schedule off.': {
    'zh-tw': '連接埠每隔指定分鐘取得新的工作階段 ID，也就是新的出口位址。0 表示關閉排程。',
    fr: 'Le port reçoit un nouvel identifiant de session, donc une nouvelle adresse de sortie, toutes les N minutes. 0 désactive le planning.',
    vi: 'Cổng nhận mã phiên mới, tức là địa chỉ ra mới, sau mỗi số phút này. 0 là tắt lịch.',
    es: 'El puerto recibe un id de sesión nuevo, y con él una dirección de salida nueva, cada tantos minutos. 0 desactiva el programa.' },
  'Every (minutes)': { 'zh-tw': '每隔（分鐘）', fr: 'Toutes les (minutes)', vi: 'Mỗi (phút)', es: 'Cada (minutos)' },
  '0 to 10080 (a week)': {
    'zh-tw': '0 至 10080（一週）', fr: 'de 0 à 10080 (une semaine)', vi: 'từ 0 đến 10080 (một tuần)', es: 'de 0 a 10080 (una semana)' },
  'Port {port} gets a new session every {n} minutes.': {
    'zh-tw': '連接埠 {port} 每 {n} 分鐘取得新的工作階段。', fr: 'Le port {port} reçoit une nouvelle session toutes les {n} minutes.',
    vi: 'Cổng {port} nhận phiên mới mỗi {n} phút.', es: 'El puerto {port} recibe una sesión nueva cada {n} minutos.' },
  'The session schedule of port {port} is off.': {
    'zh-tw': '連接埠 {port} 的工作階段排程已關閉。', fr: 'Le planning de session du port {port} est désactivé.',
    vi: 'Lịch đổi phiên của cổng {port} đã tắt.', es: 'El programa de sesión del puerto {port} está desactivado.' },
  'The port could not be read': {
    'zh-tw': '無法讀取連接埠', fr: 'Le port n’a pas pu être lu', vi: 'Không đọc được cổng', es: 'No se pudo leer el puerto' },
};
