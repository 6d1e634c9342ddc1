// The page's #screenshot in Debian's headless Chromium: before the first
// frame there is no picture to save; on section 1, settled, the PNG the page
// hands the browser is, byte for byte, the native zuv-capture `png` of the
// same frame.
// usage: node page_screenshot_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT
// Exit 77 (skipped) when the web build is not there.
'use strict';
const fs = require('fs');
const path = require('path');
const { sleep } = require('./cdp');
const { pageArguments, keys, runNative, pngUrl, compareInPage, checks, runPageTest } = require('./page_fixture');

const { chromium, pagePath, nativeCapture, issue } = pageArguments();
const { check, finish } = checks();

// Before the page's script: the bytes of each PNG the page hands the
// browser as a download, base64.
const probe = `window.zuvSaved = [];
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = function (blob) {
    if (blob.type === 'image/png') {
      blob.arrayBuffer().then((buffer) => {
        let text = '';
        for (const byte of new Uint8Array(buffer)) text += String.fromCharCode(byte);
        window.zuvSaved.push(btoa(text));
      });
    }
    return createObjectURL.apply(this, arguments);
  };`;

runPageTest(chromium, 'zuv-screenshot-', finish, async (browser, work) => {
  runNative(nativeCapture, path.join(work, 'native'), fs.readFileSync(issue), ['at 8 png section1.png', 'until 8.5']);
  const nativePng = fs.readFileSync(path.join(work, 'native', 'section1.png'));

  const page = await browser.newPage();
  const errors = [];
  page.onEvent(({ method, params }) => {
    if (method === 'Runtime.exceptionThrown') errors.push(params.exceptionDetails.exception?.description || params.exceptionDetails.text);
  });
  await page.send('Runtime.enable');
  await page.send('Page.enable');
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: probe });
  const loaded = new Promise((resolve) => page.onEvent(({ method }) => { if (method === 'Page.loadEventFired') resolve(); }));
  await page.send('Page.navigate', { url: 'file://' + path.resolve(pagePath) });
  await loaded;
  for (let i = 0; i < 100 && !(await page.evaluate('window.zuvStats.ready')); i++) await sleep(100);
  const click = () => page.evaluate("document.getElementById('screenshot').click()");
  const saved = () => page.evaluate('window.zuvSaved.slice()');

  check(await page.evaluate("!document.getElementById('screenshot').hidden"), 'the page offers #screenshot once ready');
  await click();
  await sleep(300);
  check((await saved()).length === 0, 'before the first frame there is no picture: nothing is saved');

  await page.pressKey(keys.Space);
  let shown;
  for (const end = Date.now() + 15000; Date.now() < end; await sleep(100)) {
    shown = await page.evaluate(`(${compareInPage})(${JSON.stringify(pngUrl(path.join(work, 'native', 'section1.png')))})`);
    if (shown.differing === 0) break;
  }
  check(shown.differing === 0, `the canvas shows section 1 as the native capture does (${shown.differing} pixels differ)`);
  await click();
  for (let i = 0; i < 50 && (await saved()).length === 0; i++) await sleep(100);
  const pages = await saved();
  const pagePng = Buffer.from(pages[0] || '', 'base64');
  check(pages.length === 1 && pagePng.equals(nativePng),
    `the page's PNG is the native capture's byte for byte (${pagePng.length} B against ${nativePng.length} B)`);
  check(errors.length === 0, `nothing went wrong in the page (${errors.join('; ') || 'no errors'})`);
});
