// The checks of the New-port form that the manager makes again on its side: a server with its
// port, and a local port that can exist. Each problem says what to change.
import { t } from '../i18n.js';

// host:port, the host a name, an IPv4 address or a bracketed IPv6 address.
function serverProblem(server) {
  const m = /^(\[[0-9a-fA-F:.]+\]|[A-Za-z0-9._-]+):(\d{1,5})$/.exec(server);
  if (m && Number(m[2]) >= 1 && Number(m[2]) <= 65535) return '';
  if (!/:\d*$/.test(server) || /^[^[]*:.*:/.test(server)) {
    return t('The server {server} has no port: write it as host:port, for example proxy.example.com:1080.', { server });
  }
  return t('The server {server} is not host:port with a port from 1 to 65535.', { server });
}

function localPortProblem(port) {
  if (port === '') return '';
  if (/^\d+$/.test(port) && Number(port) >= 1 && Number(port) <= 65535) return '';
  return t('The local port must be a whole number from 1 to 65535, or empty for the next free port.');
}

// The first problem of the form's server and local port, or ''.
export function portFormProblem({ server, port }) {
  return serverProblem(server) || localPortProblem(port);
}
