// The page's text view, in Debian's headless Chromium: on a phone upright
// (touch), on its side and on a desktop window its body text is at least
// 16 CSS px and reflows with no sideways scroll, and again when made larger;
// after Right, Right, Down x5 the lines it marks are the native screen's
// window; "read from here" on a line 20 lines down brings the canvas to the
// native frame of that place, and its "Next section" is the reading's; on
// its side the screen's box is larger than upright with the on-screen keys
// still on the glass, and full screen keeps them.
// usage: node page_text_view_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT
// Exit 77 (skipped) when the web build is not there.
'use strict';
const fs = require('fs');
const path = require('path');
const { sleep } = require('./cdp');
const { pageArguments, keys, runNative, pngUrl, compareInPage, checks, runPageTest } = require('./page_fixture');

const { chromium, pagePath, nativeCapture, issue } = pageArguments();
const { check, finish } = checks();

const kSizes = [
  { width: 390, height: 844, mobile: true },
  { width: 844, height: 390, mobile: true },
  { width: 1024, height: 768, mobile: false },
];

// The text view's measures: its prose's font size, whether the page
// scrolls sideways, its first paragraph's height, the screen's box.
const measure = `(() => {
  const prose = document.querySelector('#text-view p span');
  const paragraph = prose.parentElement;
  const glass = document.getElementById('glass');
  return { fontPx: parseFloat(getComputedStyle(prose).fontSize),
           sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth,
           paragraphWider: paragraph.scrollWidth > paragraph.clientWidth,
           paragraphHeight: paragraph.getBoundingClientRect().height,
           glassWidth: parseFloat(glass.style.width), glassHeight: parseFloat(glass.style.height),
           keysOnGlass: ((r) => r.bottom > r.top && r.bottom <= innerHeight)(document.getElementById('touch-keys').getBoundingClientRect()) };
})()`;

runPageTest(chromium, 'zuv-page-text-view-', finish, async (browser, work) => {
  const dir = path.join(work, 'native');
  const downs = (from, count, step) => Array.from({ length: count }, (_, i) => `at ${(from + i * step).toFixed(2)} key Down`);
  runNative(nativeCapture, dir, fs.readFileSync(issue), [
    'at 8.5 key Right', 'at 10.5 key Right', ...downs(13, 5, 0.2), 'at 15 screen window.txt',
    ...downs(15.5, 20, 0.15), 'at 19.5 png further.png']);
  const screenRows = fs.readFileSync(path.join(dir, 'window.txt'), 'utf8').split('\n');
  const further = pngUrl(path.join(dir, 'further.png'));

  const page = await browser.newPage();
  await page.send('Page.enable');
  await page.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  const loaded = new Promise((resolve) => page.onEvent(({ method }) => { if (method === 'Page.loadEventFired') resolve(); }));
  await page.send('Page.navigate', { url: 'file://' + pagePath });
  await loaded;
  for (let i = 0; i < 100 && !(await page.evaluate('window.zuvStats.ready')); i++) await sleep(100);

  await page.pressKey(keys.Space);
  await sleep(5000);
  await page.pressKey(keys.Right);
  await sleep(1800);
  await page.pressKey(keys.Right);
  await sleep(2500);
  for (let i = 0; i < 5; i++) {
    await page.pressKey(keys.Down);
    await sleep(200);
  }
  await sleep(800);
  await page.evaluate("document.getElementById('view-text').click()");
  await sleep(300);

  // The marked lines against the window's rows of the native screen: the
  // window is the screen's last rows, each row the line's shown columns
  // after the marker column.
  const marked = await page.evaluate(
    "Array.from(document.querySelectorAll('#text-view [data-shown]'), (e) => e.textContent)");
  const windowRows = screenRows.slice(25 - marked.length, 25).map((row) => row.slice(1).trimEnd());
  const markedText = marked.map((line) => line.slice(1).trimEnd());
  check(marked.length > 0 && JSON.stringify(markedText) === JSON.stringify(windowRows),
    `the marked lines are the native screen's window after Right, Right, Down x5 (${marked.length} lines)`);
  const heading = await page.evaluate("document.querySelector('#text-view h2').textContent");
  check(/^Section 3 of 8/.test(heading), `the heading says the section (${heading})`);
  const alt = await page.evaluate("document.querySelector('#text-view canvas[role=img]').getAttribute('aria-label')");
  check(alt.includes(heading), `the header picture's text alternative names it (${alt})`);

  for (const size of kSizes) {
    await page.send('Emulation.setDeviceMetricsOverride', { ...size, deviceScaleFactor: size.mobile ? 3 : 1 });
    await sleep(300);
    const at = await page.evaluate(measure);
    const name = `${size.width}x${size.height}`;
    check(at.fontPx >= 16, `at ${name} the body text is ${at.fontPx} CSS px`);
    check(!at.sideways && !at.paragraphWider, `at ${name} prose reflows with no sideways scroll`);
    await page.evaluate("document.querySelector('#text-view .text-bar button:nth-child(5)').click()");
    await sleep(100);
    const larger = await page.evaluate(measure);
    check(larger.fontPx > at.fontPx && larger.paragraphHeight > at.paragraphHeight && !larger.sideways,
      `at ${name} Larger makes ${larger.fontPx} px text that reflows (${at.paragraphHeight} to ${larger.paragraphHeight} px tall)`);
    await page.evaluate("document.querySelector('#text-view .text-bar button:nth-child(4)').click()");
  }

  // Back upright: read from 20 lines below the window's top.
  await page.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await sleep(300);
  await page.evaluate(`(() => {
    const top = Number(document.querySelector('#text-view [data-shown]').dataset.line);
    document.querySelector('#text-view [data-line="' + (top + 20) + '"]').click();
  })()`);
  let differing;
  for (const end = Date.now() + 6000; Date.now() < end; await sleep(100)) {
    differing = (await page.evaluate(`(${compareInPage})(${JSON.stringify(further)})`)).differing;
    if (differing === 0) break;
  }
  check(differing === 0, `"read from here" 20 lines down shows the native frame of that place (${differing} pixels differ)`);

  // Next section in the text view is Right in the reading.
  await page.evaluate("document.querySelector('#text-view .text-bar button:nth-child(3)').click()");
  let next = '';
  for (const end = Date.now() + 6000; Date.now() < end && !/^Section 4 of 8/.test(next); await sleep(100)) {
    next = await page.evaluate("document.querySelector('#text-view h2').textContent");
  }
  check(/^Section 4 of 8/.test(next), `"Next section" takes the reading to section 4 (${next})`);

  // The screen's box on its side and upright; full screen with the keys.
  await page.evaluate("document.getElementById('view-text').click()");
  const portrait = await page.evaluate(measure);
  await page.send('Emulation.setDeviceMetricsOverride', { width: 844, height: 390, deviceScaleFactor: 3, mobile: true });
  await sleep(300);
  // A tap on the screen shows the keys, which step aside while reading.
  const tap = async () => {
    const at = await page.evaluate("(() => { const r = document.getElementById('glass').getBoundingClientRect(); return { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 }; })()");
    await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
    await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await sleep(300);
  };
  await tap();
  const landscape = await page.evaluate(measure);
  check(landscape.glassHeight > portrait.glassHeight && landscape.glassWidth > portrait.glassWidth && landscape.keysOnGlass,
    `on its side the box is larger (${landscape.glassWidth}x${landscape.glassHeight}) than upright (${portrait.glassWidth}x${portrait.glassHeight}), the keys under it on the glass`);
  await page.send('Runtime.evaluate', { expression: "document.getElementById('full-screen').click()", userGesture: true });
  await sleep(800);
  await tap();
  const full = await page.evaluate(`(() => {
    const keys = document.getElementById('touch-keys').getBoundingClientRect();
    return { full: !!document.fullscreenElement, keysTop: keys.top, keysBottom: keys.bottom, height: innerHeight };
  })()`);
  check(full.full && full.keysBottom > full.keysTop && full.keysBottom <= full.height,
    `full screen keeps the on-screen keys on the glass (${JSON.stringify(full)})`);
});
