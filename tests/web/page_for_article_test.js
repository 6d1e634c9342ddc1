// The page for another issue's article, as an editor makes it with no
// toolchain (zuv-check --page): opened from disk in Debian's headless
// Chromium it shows that article's section 1 exactly as the native viewer
// does, its title is the issue's, its Content-Security-Policy holds (no
// violation, nothing logged as an error); an article not fit to publish
// gets no page.
// usage: node page_for_article_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT ZUV_CHECK
// Exit 77 (skipped) when the web build is not there.
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { sleep } = require('./cdp');
const { pageArguments, keys, runNative, pngUrl, compareInPage, checks, runPageTest } = require('./page_fixture');

const { chromium, pagePath, nativeCapture, issue } = pageArguments();
const zuvCheck = path.resolve(process.argv[6]);
const { check, finish } = checks();

// Issue #6: the bundled article with section 1's heading and first words
// its own, every line where the layout has it.
function issueSix() {
  const text = fs.readFileSync(issue, 'latin1')
    .replace('EDITORIAL                                  ZUV issue #5, 29 Aug 1995',
      'EDITORIAL                                  ZUV issue #6, 3 Oct 1995 ')
    .replace('  Hello again, and welcome to issue five of ZUV!', '  Welcome to issue six of ZUV, with \x82 and more!  ');
  return Buffer.from(text, 'latin1');
}

function page(work, article, out) {
  return spawnSync(zuvCheck, ['--page', article, '--from', pagePath, out], { cwd: work, encoding: 'utf8' });
}

runPageTest(chromium, 'zuv-page-for-article-', finish, async (browser, work) => {
  const article = issueSix();
  fs.writeFileSync(path.join(work, 'issue6.txt'), article);
  const written = page(work, 'issue6.txt', 'issue6.html');
  check(written.status === 0, `zuv-check --page writes the page (${written.status}: ${written.stderr.trim()})`);

  // Four lines inserted in section 1: not fit, no page.
  const lines = article.toString('latin1').split('\r\n');
  lines.splice(40, 0, '  one', '  two', '  three', '  four');
  fs.writeFileSync(path.join(work, 'unfit.txt'), Buffer.from(lines.join('\r\n'), 'latin1'));
  const refused = page(work, 'unfit.txt', 'unfit.html');
  check(refused.status === 1 && !fs.existsSync(path.join(work, 'unfit.html')),
    `an unfit article gets no page and status 1 (${refused.status}: ${refused.stderr.trim()})`);

  runNative(nativeCapture, path.join(work, 'native'), article, ['at 8 png section1.png', 'until 8.5']);
  const section1 = pngUrl(path.join(work, 'native', 'section1.png'));

  const tab = await browser.newPage();
  const errors = [];
  tab.onEvent(({ method, params }) => {
    if (method === 'Runtime.exceptionThrown') errors.push(params.exceptionDetails.text);
    if (method === 'Log.entryAdded' && params.entry.level === 'error') errors.push(params.entry.text);
    if (method === 'Runtime.consoleAPICalled' && params.type === 'error') errors.push(params.args.map((a) => a.value).join(' '));
  });
  await tab.send('Runtime.enable');
  await tab.send('Log.enable');
  await tab.send('Page.enable');
  await tab.send('Page.addScriptToEvaluateOnNewDocument', { source: `window.zuvViolations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.zuvViolations.push(e.violatedDirective + ' ' + e.blockedURI));` });
  const loaded = new Promise((resolve) => tab.onEvent(({ method }) => { if (method === 'Page.loadEventFired') resolve(); }));
  await tab.send('Page.navigate', { url: 'file://' + path.join(work, 'issue6.html') });
  await loaded;
  for (let i = 0; i < 100 && !(await tab.evaluate('window.zuvStats.ready')); i++) await sleep(100);
  check(await tab.evaluate('document.title') === 'ZUV issue #6, 3 Oct 1995', 'the title is the issue\'s');
  const description = await tab.evaluate(`document.querySelector('meta[name="description"]').content`);
  check(/^Welcome to issue six of ZUV, with \u00e9 and more! It has been a long, hot summer/.test(description),
    `the description is its first words ("${description.slice(0, 60)}...")`);
  await tab.pressKey(keys.Space);
  let differing = -1;
  for (const end = Date.now() + 20000; Date.now() < end; await sleep(100)) {
    differing = (await tab.evaluate(`(${compareInPage})(${JSON.stringify(section1)})`)).differing;
    if (differing === 0) break;
  }
  check(differing === 0, `section 1 of issue #6 shows as the native viewer shows it (${differing} pixels differ)`);
  const verdict = await tab.evaluate(`document.getElementById('verdict').textContent`);
  check(verdict === 'zuv-05.txt is fit to publish.', `the page's check passes the article ("${verdict}")`);
  const violations = await tab.evaluate('window.zuvViolations');
  check(violations.length === 0, `no Content-Security-Policy violation (${violations.join('; ') || 'none'})`);
  check(errors.length === 0, `nothing logged as an error (${errors.join('; ') || 'none'})`);
});
