// The page in a browser that cannot unpack its program (no
// DecompressionStream, as before Firefox 113 or Safari 16.4): the line
// under the screen says so at once, and no start screen is left that could
// start nothing.
// usage: node page_start_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT
// Exit 77 (skipped) when the web build is not there.
'use strict';
const { sleep } = require('./cdp');
const { pageArguments, checks, runPageTest } = require('./page_fixture');

const { chromium, pagePath } = pageArguments();
const { check, finish } = checks();

runPageTest(chromium, 'zuv-page-start-', finish, async (browser) => {
  const page = await browser.newPage();
  await page.send('Page.enable');
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: 'delete window.DecompressionStream;' });
  await page.send('Page.navigate', { url: `file://${pagePath}` });
  let status = '';
  for (let i = 0; i < 100 && !status; i++, await sleep(100)) {
    status = await page.evaluate("document.getElementById('status').textContent");
  }
  check(/^The issue could not start: .*no DecompressionStream/.test(status), `the line says why: "${status}"`);
  check(!(await page.evaluate("!!document.getElementById('start')")), 'no start screen is left');
  check(!(await page.evaluate('window.zuvStats.ready')), 'the program never became ready');
});
