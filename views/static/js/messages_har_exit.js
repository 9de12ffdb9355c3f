// Translations of the texts of the HAR export, the captured-exchange view and the exit address
// check, keyed by the English wording, one entry per language of messages.js.
export const HAR_EXIT_MESSAGES = {
  'Check exit address': {
    'zh-tw': '檢查出口位址', fr: 'Vérifier l’adresse de sortie', vi: 'Kiểm tra địa chỉ thoát', es: 'Comprobar la dirección de salida' },
  'Checking exit address…': {
    'zh-tw': '正在檢查出口位址…', fr: 'Vérification de l’adresse de sortie…', vi: 'Đang kiểm tra địa chỉ thoát…',
    es: 'Comprobando la dirección de salida…' },
  'No exit address: {error}': {
    'zh-tw': '沒有出口位址：{error}', fr: 'Pas d’adresse de sortie : {error}', vi: 'Không có địa chỉ thoát: {error}',
    es: 'Sin dirección de salida: {error}' },
  'Exit address': { 'zh-tw': '出口位址', fr: 'Adresse de sortie', vi: 'Địa chỉ thoát', es: 'Dirección de salida' },
  'The exit address check failed': {
    'zh-tw': '出口位址檢查失敗', fr: 'La vérification de l’adresse de sortie a échoué', vi: 'Kiểm tra địa chỉ thoát thất bại',
    es: 'La comprobación de la dirección de salida falló' },
  'Exit address: {ok} of {n} ports answered.': {
    'zh-tw': '出口位址：{n} 個連接埠中有 {ok} 個回應。', fr: 'Adresse de sortie : {ok} ports sur {n} ont répondu.',
    vi: 'Địa chỉ thoát: {ok} trên {n} cổng đã trả lời.', es: 'Dirección de salida: respondieron {ok} de {n} puertos.' },
  'The ticked ports, or every listed port when none is ticked': {
    'zh-tw': '已勾選的連接埠；未勾選時為所有列出的連接埠', fr: 'Les ports cochés, ou tous les ports listés si aucun n’est coché',
    vi: 'Các cổng đã chọn, hoặc mọi cổng trong danh sách khi không chọn cổng nào',
    es: 'Los puertos marcados, o todos los de la lista si no hay ninguno marcado' },
  'Select all listed ports': {
    'zh-tw': '選取所有列出的連接埠', fr: 'Sélectionner tous les ports listés', vi: 'Chọn mọi cổng trong danh sách',
    es: 'Seleccionar todos los puertos de la lista' },
  'Select port {port}': {
    'zh-tw': '選取連接埠 {port}', fr: 'Sélectionner le port {port}', vi: 'Chọn cổng {port}', es: 'Seleccionar el puerto {port}' },
  'Export HAR': { 'zh-tw': '匯出 HAR', fr: 'Exporter en HAR', vi: 'Xuất HAR', es: 'Exportar HAR' },
  'The inspection ports\' captured exchanges (headers, bodies up to the capture limit, timing) as an HTTP archive that browsers\' developer tools and HAR viewers open.': {
    'zh-tw': '檢測連接埠擷取的請求與回應（標頭、擷取上限內的內容、耗時），匯出為瀏覽器開發者工具與 HAR 檢視器可開啟的 HTTP 封存檔。',
    fr: 'Les échanges capturés par les ports d’inspection (en-têtes, corps jusqu’à la limite de capture, durées) en archive HTTP que les outils de développement des navigateurs et les visionneuses HAR ouvrent.',
    vi: 'Các trao đổi mà cổng kiểm tra đã ghi lại (tiêu đề, nội dung đến giới hạn ghi, thời gian) dưới dạng kho lưu trữ HTTP mà công cụ nhà phát triển của trình duyệt và trình xem HAR mở được.',
    es: 'Los intercambios capturados por los puertos de inspección (cabeceras, cuerpos hasta el límite de captura, tiempos) como un archivo HTTP que abren las herramientas de desarrollo de los navegadores y los visores HAR.' },
  'Exchanges from': { 'zh-tw': '起始時間', fr: 'Échanges depuis', vi: 'Trao đổi từ', es: 'Intercambios desde' },
  'Exchanges up to': { 'zh-tw': '結束時間', fr: 'Échanges jusqu’à', vi: 'Trao đổi đến', es: 'Intercambios hasta' },
  'Empty: from the first exchange kept.': {
    'zh-tw': '留空：從保存的第一筆開始。', fr: 'Vide : depuis le premier échange conservé.', vi: 'Để trống: từ trao đổi đầu tiên còn lưu.',
    es: 'Vacío: desde el primer intercambio guardado.' },
  'Empty: up to now.': { 'zh-tw': '留空：直到現在。', fr: 'Vide : jusqu’à maintenant.', vi: 'Để trống: đến hiện tại.', es: 'Vacío: hasta ahora.' },
  'The start of the range is after its end.': {
    'zh-tw': '範圍的開始晚於結束。', fr: 'Le début de la plage est après sa fin.', vi: 'Thời điểm bắt đầu sau thời điểm kết thúc.',
    es: 'El inicio del intervalo es posterior a su final.' },
  'The HAR export failed': {
    'zh-tw': 'HAR 匯出失敗', fr: 'L’export HAR a échoué', vi: 'Xuất HAR thất bại', es: 'La exportación HAR falló' },
  'Captured exchange': {
    'zh-tw': '擷取的請求與回應', fr: 'Échange capturé', vi: 'Trao đổi đã ghi lại', es: 'Intercambio capturado' },
  'The captured exchange could not be read': {
    'zh-tw': '無法讀取擷取的請求與回應', fr: 'L’échange capturé n’a pas pu être lu', vi: 'Không đọc được trao đổi đã ghi lại',
    es: 'No se pudo leer el intercambio capturado' },
  'Request body': { 'zh-tw': '請求內容', fr: 'Corps de la requête', vi: 'Nội dung yêu cầu', es: 'Cuerpo de la solicitud' },
  'Response body': { 'zh-tw': '回應內容', fr: 'Corps de la réponse', vi: 'Nội dung phản hồi', es: 'Cuerpo de la respuesta' },
  'As text': { 'zh-tw': '文字', fr: 'En texte', vi: 'Dạng văn bản', es: 'Como texto' },
  'As hex': { 'zh-tw': '十六進位', fr: 'En hexadécimal', vi: 'Dạng hex', es: 'En hexadecimal' },
  'more bytes': { 'zh-tw': '個位元組未顯示', fr: 'octets de plus', vi: 'byte nữa', es: 'bytes más' },
  'The body was cut at the capture limit: {kept} of {size} bytes are kept.': {
    'zh-tw': '內容在擷取上限處被截斷：保留 {size} 位元組中的 {kept} 位元組。',
    fr: 'Le corps a été coupé à la limite de capture : {kept} octets sur {size} sont conservés.',
    vi: 'Nội dung bị cắt ở giới hạn ghi: giữ {kept} trên {size} byte.',
    es: 'El cuerpo se cortó en el límite de captura: se guardan {kept} de {size} bytes.' },
  'Timing': { 'zh-tw': '耗時分析', fr: 'Durées', vi: 'Thời gian', es: 'Tiempos' },
  'Blocked': { 'zh-tw': '等候', fr: 'En attente', vi: 'Chờ', es: 'En espera' },
  'Connect': { 'zh-tw': '連線', fr: 'Connexion', vi: 'Kết nối', es: 'Conexión' },
  'Send': { 'zh-tw': '傳送', fr: 'Envoi', vi: 'Gửi', es: 'Envío' },
  'Wait': { 'zh-tw': '等待回應', fr: 'Attente', vi: 'Đợi phản hồi', es: 'Espera' },
  'Receive': { 'zh-tw': '接收', fr: 'Réception', vi: 'Nhận', es: 'Recepción' },
};
