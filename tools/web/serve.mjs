// Serves the browser build's site folder on 127.0.0.1 with the right content types, and the
// precompressed .br / .gz copies to browsers that accept them. Used by scripts/web and the
// browser tests.
//   node tools/web/serve.mjs SITE_DIR [PORT]
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

/// Starts a server of `root`; resolves to the http.Server once it listens (port 0: any free one),
/// rejects when it cannot (a port in use: the error's code is EADDRINUSE).
export function serve(root, port = 0, extra = {}) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let rel = decodeURIComponent(url.pathname);
    if (rel.endsWith('/')) rel += 'index.html';
    if (extra[rel] !== undefined) {
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(rel)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
      res.end(extra[rel]);
      return;
    }
    const file = path.resolve(base, '.' + rel);
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    const accepts = String(req.headers['accept-encoding'] || '');
    const headers = {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      // The page and worker are looked at on every start; the rest is versioned by the worker.
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
      Vary: 'Accept-Encoding',
    };
    let body = file;
    if (/\bbr\b/.test(accepts) && fs.existsSync(file + '.br')) {
      body = file + '.br';
      headers['Content-Encoding'] = 'br';
    } else if (/\bgzip\b/.test(accepts) && fs.existsSync(file + '.gz')) {
      body = file + '.gz';
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = fs.statSync(body).size;
    res.writeHead(200, headers);
    if (req.method === 'HEAD') return res.end();
    fs.createReadStream(body).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve(server);
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = process.argv[2];
  const port = Number(process.argv[3] || 8080);
  if (!root) {
    console.error('usage: node tools/web/serve.mjs SITE_DIR [PORT]');
    process.exit(2);
  }
  serve(root, port).then(
    (s) => console.log(`Tiny Town on http://127.0.0.1:${s.address().port}/ (Ctrl-C stops it)`),
    (e) => {
      console.error(e.code === 'EADDRINUSE'
        ? `serve: port ${port} on 127.0.0.1 is in use (another server?): give another port`
        : `serve: cannot listen on 127.0.0.1:${port}: ${e.message}`);
      process.exit(1);
    });
}
