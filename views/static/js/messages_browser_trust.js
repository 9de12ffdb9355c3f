// Translations of the texts about trusting the inspection certificate in the browsers, keyed by
// the English wording, one entry per language of messages.js.
export const BROWSER_TRUST_MESSAGES = {
  'Trust the inspection certificate in browsers': {
    'zh-tw': '讓瀏覽器信任檢測憑證', fr: 'Faire approuver le certificat d’inspection par les navigateurs',
    vi: 'Cho trình duyệt tin cậy chứng chỉ kiểm tra', es: 'Confiar en el certificado de inspección en los navegadores' },
  'Remove it from the browsers': {
    'zh-tw': '從瀏覽器移除', fr: 'Le retirer des navigateurs', vi: 'Gỡ khỏi trình duyệt', es: 'Quitarlo de los navegadores' },
  'Trusted in {store}.': {
    'zh-tw': '已在 {store} 中信任。', fr: 'Approuvé dans {store}.', vi: 'Đã được tin cậy trong {store}.', es: 'De confianza en {store}.' },
  'Not trusted in {store}.': {
    'zh-tw': '未在 {store} 中信任。', fr: 'Non approuvé dans {store}.', vi: 'Chưa được tin cậy trong {store}.', es: 'Sin confianza en {store}.' },
  'The browsers now trust the inspection certificate.': {
    'zh-tw': '瀏覽器現在信任檢測憑證。', fr: 'Les navigateurs approuvent désormais le certificat d’inspection.',
    vi: 'Trình duyệt nay tin cậy chứng chỉ kiểm tra.', es: 'Los navegadores ya confían en el certificado de inspección.' },
  'The inspection certificate was removed from the browsers.': {
    'zh-tw': '已從瀏覽器移除檢測憑證。', fr: 'Le certificat d’inspection a été retiré des navigateurs.',
    vi: 'Đã gỡ chứng chỉ kiểm tra khỏi trình duyệt.', es: 'Se quitó el certificado de inspección de los navegadores.' },
  'The browsers\' certificate store could not be changed': {
    'zh-tw': '無法變更瀏覽器的憑證存放區', fr: 'Le magasin de certificats des navigateurs n’a pas pu être modifié',
    vi: 'Không thể thay đổi kho chứng chỉ của trình duyệt', es: 'No se pudo cambiar el almacén de certificados de los navegadores' },
  'Chrome, Chromium and Edge will accept the certificates the inspection ports show, so that HTTPS pages load through them. Only do this on your own machine.': {
    'zh-tw': 'Chrome、Chromium 與 Edge 將接受檢測連接埠出示的憑證，HTTPS 網頁才能經由它們載入。請只在自己的電腦上這樣做。',
    fr: 'Chrome, Chromium et Edge accepteront les certificats présentés par les ports d’inspection, afin que les pages HTTPS s’y chargent. Ne le faites que sur votre propre machine.',
    vi: 'Chrome, Chromium và Edge sẽ chấp nhận chứng chỉ do cổng kiểm tra đưa ra để trang HTTPS tải qua đó. Chỉ làm việc này trên máy của bạn.',
    es: 'Chrome, Chromium y Edge aceptarán los certificados que muestran los puertos de inspección, para que las páginas HTTPS carguen a través de ellos. Hágalo solo en su propio equipo.' },
  'Trust': { 'zh-tw': '信任', fr: 'Approuver', vi: 'Tin cậy', es: 'Confiar' },
  'HTTPS pages will fail in this browser': {
    'zh-tw': '此瀏覽器中的 HTTPS 網頁將會失敗', fr: 'Les pages HTTPS échoueront dans ce navigateur',
    vi: 'Trang HTTPS sẽ lỗi trong trình duyệt này', es: 'Las páginas HTTPS fallarán en este navegador' },
  'Port {port}\'s browser goes through the inspection port, whose certificate is not trusted in {store}. Trust it now and open the browser again?': {
    'zh-tw': '連接埠 {port} 的瀏覽器經由檢測連接埠連線，而其憑證未在 {store} 中信任。要現在信任並重新開啟瀏覽器嗎？',
    fr: 'Le navigateur du port {port} passe par le port d’inspection, dont le certificat n’est pas approuvé dans {store}. L’approuver maintenant et rouvrir le navigateur ?',
    vi: 'Trình duyệt của cổng {port} đi qua cổng kiểm tra, mà chứng chỉ chưa được tin cậy trong {store}. Tin cậy ngay và mở lại trình duyệt?',
    es: 'El navegador del puerto {port} pasa por el puerto de inspección, cuyo certificado no es de confianza en {store}. ¿Confiar ahora y volver a abrir el navegador?' },
  'Trust and reopen': { 'zh-tw': '信任並重新開啟', fr: 'Approuver et rouvrir', vi: 'Tin cậy và mở lại', es: 'Confiar y reabrir' },
  'The certificate is still not trusted.': {
    'zh-tw': '憑證仍未被信任。', fr: 'Le certificat n’est toujours pas approuvé.', vi: 'Chứng chỉ vẫn chưa được tin cậy.',
    es: 'El certificado sigue sin ser de confianza.' },
  'Checked in the browsers\' own store, shown below, unless the setting inspect_trust_store names another.': {
    'zh-tw': '檢查的是瀏覽器自己的存放區（見下方），除非設定 inspect_trust_store 指定了其他存放區。',
    fr: 'Vérifié dans le magasin propre aux navigateurs, indiqué ci-dessous, sauf si le réglage inspect_trust_store en désigne un autre.',
    vi: 'Đã kiểm tra trong kho riêng của trình duyệt (bên dưới), trừ khi thiết lập inspect_trust_store chỉ định kho khác.',
    es: 'Comprobado en el almacén propio de los navegadores, indicado abajo, salvo que el ajuste inspect_trust_store indique otro.' },
};
