// Lighthouse (npm lighthouse, in Debian's Chromium) on the served site, as a phone: prints each
// category's score and writes the whole report as JSON. With --check it fails (exit 1) unless
// Best Practices and SEO are 100 and Accessibility at least TOWN_LIGHTHOUSE_A11Y (default 90).
//
// usage: node tests/web/lighthouse.mjs SITE_DIR [REPORT.json] [--check]
// Environment: CHROMIUM (default /usr/bin/chromium).
import fs from 'node:fs';
import path from 'node:path';
import lighthouse from 'lighthouse';
import * as chromeLauncher from 'chrome-launcher';
import { serve } from '../../tools/web/serve.mjs';

const args = process.argv.slice(2);
const check = args.includes('--check');
const [site, report] = args.filter((a) => a !== '--check');
if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
  console.error(`lighthouse: no site at ${site}: run scripts/web build`);
  process.exit(2);
}
const server = await serve(site, 0);
const url = `http://127.0.0.1:${server.address().port}/`;
const chrome = await chromeLauncher.launch({
  chromePath: process.env.CHROMIUM || '/usr/bin/chromium',
  chromeFlags: ['--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});
let result;
try {
  // The mobile preset (a phone's viewport and touch); the slow machine's throttling is left to
  // the performance figures, which are measured elsewhere.
  result = await lighthouse(url, {
    port: chrome.port, output: 'json', logLevel: 'error',
    onlyCategories: ['performance', 'accessibility', 'best-practices', 'seo'],
  });
} finally {
  await chrome.kill();
  server.close();
  server.closeAllConnections();
}
const { lhr } = result;
if (report) fs.writeFileSync(report, result.report);
const scores = Object.fromEntries(Object.values(lhr.categories).map((c) => [c.id, Math.round(c.score * 100)]));
for (const c of Object.values(lhr.categories)) {
  console.log(`${c.title.padEnd(16)} ${String(scores[c.id]).padStart(3)}`);
  for (const ref of c.auditRefs) {
    const a = lhr.audits[ref.id];
    if (ref.weight > 0 && a.score !== null && a.score < 1 && c.id !== 'performance') console.log(`  failed: ${a.id} (${a.title})`);
  }
}
if (lhr.runtimeError) console.log(`runtime error: ${lhr.runtimeError.message}`);
if (check) {
  const least = Number(process.env.TOWN_LIGHTHOUSE_A11Y || 90);
  const bad = [];
  if (scores['best-practices'] !== 100) bad.push(`Best Practices ${scores['best-practices']}, not 100`);
  if (scores.seo !== 100) bad.push(`SEO ${scores.seo}, not 100`);
  if (!(scores.accessibility >= least)) bad.push(`Accessibility ${scores.accessibility}, under ${least}`);
  if (bad.length) {
    console.error(`lighthouse: ${bad.join('; ')}`);
    process.exit(1);
  }
}
