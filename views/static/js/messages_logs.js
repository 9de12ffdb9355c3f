// Translations of the texts of the log page, the live monitor, the statistics and the log
// retention settings, keyed by the English wording, one entry per language of messages.js.
export const LOG_MESSAGES = {
  '{n} in the log': {
    'zh-tw': '日誌共 {n} 筆', fr: '{n} dans le journal', vi: '{n} trong nhật ký', es: '{n} en el registro' },
  '{n} shown': { 'zh-tw': '已顯示 {n} 筆', fr: '{n} affichés', vi: 'đang hiện {n}', es: '{n} mostrados' },
  '{n} found so far': {
    'zh-tw': '目前找到 {n} 筆', fr: '{n} trouvés pour l’instant', vi: 'đã tìm thấy {n}', es: '{n} encontrados hasta ahora' },
  'Searching…': { 'zh-tw': '搜尋中…', fr: 'Recherche…', vi: 'Đang tìm…', es: 'Buscando…' },
  'Scroll down for older records.': {
    'zh-tw': '向下捲動可看較舊的記錄。', fr: 'Faites défiler vers le bas pour les enregistrements plus anciens.',
    vi: 'Cuộn xuống để xem bản ghi cũ hơn.', es: 'Desplácese hacia abajo para ver registros más antiguos.' },
  'Refresh to try again.': {
    'zh-tw': '請重新整理再試一次。', fr: 'Actualisez pour réessayer.', vi: 'Làm mới để thử lại.', es: 'Actualice para intentarlo de nuevo.' },
  'The log did not move on past the same place.': {
    'zh-tw': '日誌停在同一處，無法繼續讀取。', fr: 'Le journal n’avance plus au-delà du même endroit.',
    vi: 'Nhật ký không đi tiếp qua cùng một chỗ.', es: 'El registro no avanza más allá del mismo punto.' },
  'The log could not be read': {
    'zh-tw': '無法讀取日誌', fr: 'Le journal n’a pas pu être lu', vi: 'Không thể đọc nhật ký', es: 'No se pudo leer el registro' },
  'Download format': {
    'zh-tw': '下載格式', fr: 'Format du téléchargement', vi: 'Định dạng tải xuống', es: 'Formato de descarga' },
  'Downloading {name}…': {
    'zh-tw': '正在下載 {name}…', fr: 'Téléchargement de {name}…', vi: 'Đang tải {name}…', es: 'Descargando {name}…' },
  'The log download failed': {
    'zh-tw': '日誌下載失敗', fr: 'Le téléchargement du journal a échoué', vi: 'Tải nhật ký thất bại',
    es: 'La descarga del registro falló' },
  'It keeps the newest {n} records; the log page has them all.': {
    'zh-tw': '此頁保留最新的 {n} 筆記錄；日誌頁有全部記錄。', fr: 'Elle garde les {n} enregistrements les plus récents ; la page du journal les a tous.',
    vi: 'Trang giữ {n} bản ghi mới nhất; trang nhật ký có tất cả.', es: 'Conserva los {n} registros más recientes; la página del registro los tiene todos.' },
  'The manager is still counting the log; the figures grow until it is done.': {
    'zh-tw': '管理器仍在統計日誌；數字會持續增加直到完成。',
    fr: 'Le gestionnaire compte encore le journal ; les chiffres augmentent jusqu’à la fin.',
    vi: 'Trình quản lý vẫn đang đếm nhật ký; các số liệu sẽ tăng cho đến khi xong.',
    es: 'El gestor aún está contando el registro; las cifras crecen hasta que termine.' },
  'Log retention': {
    'zh-tw': '日誌保留', fr: 'Conservation des journaux', vi: 'Lưu giữ nhật ký', es: 'Conservación de registros' },
  'Use log': { 'zh-tw': '使用日誌', fr: 'Journal d’utilisation', vi: 'Nhật ký sử dụng', es: 'Registro de uso' },
  'Capture file': { 'zh-tw': '擷取檔', fr: 'Fichier de capture', vi: 'Tệp ghi lại', es: 'Archivo de captura' },
  'Records to keep': {
    'zh-tw': '保留筆數', fr: 'Enregistrements à garder', vi: 'Số bản ghi giữ lại', es: 'Registros que se guardan' },
  'Days to keep': { 'zh-tw': '保留天數', fr: 'Jours à garder', vi: 'Số ngày giữ lại', es: 'Días que se guardan' },
  'Megabytes to keep': {
    'zh-tw': '保留 MB 數', fr: 'Mégaoctets à garder', vi: 'Số MB giữ lại', es: 'Megabytes que se guardan' },
  'keep all': { 'zh-tw': '全部保留', fr: 'tout garder', vi: 'giữ tất cả', es: 'guardar todo' },
  '{file} holds {size} now.': {
    'zh-tw': '{file} 目前大小為 {size}。', fr: '{file} occupe {size} actuellement.', vi: '{file} hiện có {size}.',
    es: '{file} ocupa {size} ahora.' },
  'Save log retention': {
    'zh-tw': '儲存日誌保留設定', fr: 'Enregistrer la conservation', vi: 'Lưu cài đặt lưu giữ', es: 'Guardar la conservación' },
  'The log retention is saved.': {
    'zh-tw': '日誌保留設定已儲存。', fr: 'La conservation des journaux est enregistrée.',
    vi: 'Đã lưu cài đặt lưu giữ nhật ký.', es: 'La conservación de registros está guardada.' },
  'The log retention could not be read': {
    'zh-tw': '無法讀取日誌保留設定', fr: 'La conservation des journaux n’a pas pu être lue',
    vi: 'Không thể đọc cài đặt lưu giữ nhật ký', es: 'No se pudo leer la conservación de registros' },
  'The log retention could not be saved': {
    'zh-tw': '無法儲存日誌保留設定', fr: 'La conservation des journaux n’a pas pu être enregistrée',
    vi: 'Không thể lưu cài đặt lưu giữ nhật ký', es: 'No se pudo guardar la conservación de registros' },
  'The manager removes the oldest records of a log once it holds more than a limit allows. An empty field sets no limit: everything is kept.': {
    'zh-tw': '日誌超過任一上限時，管理器會移除最舊的記錄。欄位留空表示不設上限：全部保留。',
    fr: 'Le gestionnaire retire les enregistrements les plus anciens d’un journal dès qu’il dépasse une limite. Un champ vide ne fixe aucune limite : tout est gardé.',
    vi: 'Trình quản lý xóa các bản ghi cũ nhất của nhật ký khi vượt quá một giới hạn. Ô để trống là không giới hạn: giữ tất cả.',
    es: 'El gestor quita los registros más antiguos de un registro cuando supera un límite. Un campo vacío no fija límite: se guarda todo.' },
};
