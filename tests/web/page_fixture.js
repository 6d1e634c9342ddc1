// What the page's tests share: their command line, the keys they press, the
// native capture tool's frames to hold the canvas against, and the checks.
// usage of a test: node TEST.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT [NATIVE_ZUV_CHECK]
// Exit 77 (skipped) when the web build is not there.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser, sleep } = require('./cdp');

// The test's command line, the paths made absolute; ends the test as
// skipped when the page has not been built.
function pageArguments() {
  const [chromium, pagePath, nativeCapture, issue, nativeCheck] =
    process.argv.slice(2).map((arg, i) => (i === 0 ? arg : path.resolve(arg)));
  if (!fs.existsSync(pagePath)) {
    console.log(`no web build at ${pagePath} (scripts/web makes it): skipped`);
    process.exit(77);
  }
  return { chromium, pagePath, nativeCapture, issue, nativeCheck };
}

const keys = {
  Space: { key: ' ', code: 'Space', keyCode: 32, text: ' ' },
  Right: { key: 'ArrowRight', code: 'ArrowRight', keyCode: 39 },
  Left: { key: 'ArrowLeft', code: 'ArrowLeft', keyCode: 37 },
  Esc: { key: 'Escape', code: 'Escape', keyCode: 27 },
  Down: { key: 'ArrowDown', code: 'ArrowDown', keyCode: 40 },
  Left: { key: 'ArrowLeft', code: 'ArrowLeft', keyCode: 37 },
  Up: { key: 'ArrowUp', code: 'ArrowUp', keyCode: 38 },
  CtrlC: { key: 'c', code: 'KeyC', keyCode: 67, modifiers: 2 },
  CtrlBreak: { key: 'Cancel', code: 'Pause', keyCode: 3, modifiers: 2 },
};

// Runs the native zuv-capture on `script` (lines) in `dir`, with `article`
// as its zuv-05.txt; a run stopped by `until` is a run like any other.
function runNative(nativeCapture, dir, article, script) {
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'zuv-05.txt'), article);
  fs.writeFileSync(path.join(dir, 'script.txt'), script.join('\n') + '\n');
  try {
    execFileSync(nativeCapture, ['script.txt'], { cwd: dir, stdio: 'ignore' });
  } catch (error) {
    if (error.status !== 124) throw error;  // stopped by `until`
  }
}

// A PNG the native capture wrote, as a data URL the page can decode.
const pngUrl = (file) => 'data:image/png;base64,' + fs.readFileSync(file).toString('base64');

// What a test holds the canvas against: `frameOf(article, script)`, the
// frame.png that `script` writes, run by the native capture on `article`
// in a folder of its own under `work`, as a data URL.
function nativeFrames(nativeCapture, work) {
  let runs = 0;
  return (article, script) => {
    const dir = path.join(work, `frame${++runs}`);
    runNative(nativeCapture, dir, article, script);
    return pngUrl(path.join(dir, 'frame.png'));
  };
}

// In the page: the canvas against a native frame (a 720x400 PNG), pixel by
// pixel. A canvas of 540 rows (the 4:3 box) is held against the frame as
// the window draws it at 720x540: each picture row a copy of the line it
// lies in, or, where a line's edge crosses it, the two lines mixed by the
// part of the row each covers (frontends/monitor_rows.h), so that every
// line is 1.35 rows. Counts the pixels that differ, those that differ by
// more than one level in a channel, and of the differing ones those black
// in the frame (colour register 0, which the raster bar rewrites line by
// line).
const compareInPage = `async (url) => {
  const image = new Image();
  image.src = url;
  await image.decode();
  const scratch = document.createElement('canvas');
  scratch.width = 720; scratch.height = 400;
  const context = scratch.getContext('2d');
  context.drawImage(image, 0, 0);
  const frame = context.getImageData(0, 0, 720, 400).data;
  const screen = document.getElementById('screen');
  const rows = screen.height;
  let want = frame;
  if (rows !== 400) {
    want = new Uint8ClampedArray(720 * rows * 4);
    for (let row = 0; row < rows; row++) {
      const top = 400 * row, line = Math.floor(top / rows), nextParts = Math.max(0, top + 400 - (line + 1) * rows);
      for (let i = 0; i < 720 * 4; i++) {
        const own = frame[line * 720 * 4 + i], next = nextParts ? frame[(line + 1) * 720 * 4 + i] : 0;
        want[row * 720 * 4 + i] = Math.floor((own * (400 - nextParts) + next * nextParts + 200) / 400);
      }
    }
  }
  // Whether the frame is black at a canvas pixel: in either line it mixes.
  const black = (at) => frame[at] === 0 && frame[at + 1] === 0 && frame[at + 2] === 0;
  const onBlack = (i) => {
    const row = Math.floor(i / (720 * 4)), x = i % (720 * 4);
    if (rows === 400) return black(i);
    const top = 400 * row, line = Math.floor(top / rows), mixed = top + 400 > (line + 1) * rows;
    return black(line * 720 * 4 + x) || (mixed && black((line + 1) * 720 * 4 + x));
  };
  const have = screen.getContext('2d').getImageData(0, 0, 720, rows).data;
  let differing = 0, differingByMore = 0, differingOnBlack = 0, firstRow = -1, lastRow = -1;
  for (let i = 0; i < want.length; i += 4) {
    if (want[i] !== have[i] || want[i + 1] !== have[i + 1] || want[i + 2] !== have[i + 2]) {
      differing++;
      if (Math.max(Math.abs(want[i] - have[i]), Math.abs(want[i + 1] - have[i + 1]), Math.abs(want[i + 2] - have[i + 2])) > 1) differingByMore++;
      if (onBlack(i)) differingOnBlack++;
      if (firstRow < 0) firstRow = Math.floor(i / (720 * 4));
      lastRow = Math.floor(i / (720 * 4));
    }
  }
  return { differing, differingByMore, differingOnBlack, firstRow, lastRow, width: screen.width, height: screen.height };
}`;

// A new tab of `browser` on `address`, once the module is ready, with what
// the tests ask of a page: the canvas held against a frame until it matches
// or `seconds` pass (the pixels that still differ), an element's text, the
// line under the canvas once it matches `pattern`, a click on a control, an
// article chosen through the page's file chooser.
async function openPage(browser, address) {
  const page = await browser.newPage();
  await page.send('Page.enable');
  const loaded = new Promise((resolve) => page.onEvent(({ method }) => { if (method === 'Page.loadEventFired') resolve(); }));
  await page.send('Page.navigate', { url: address });
  await loaded;
  for (let i = 0; i < 100 && !(await page.evaluate('window.zuvStats.ready')); i++) await sleep(100);
  page.waitForFrame = async (frame, seconds) => {
    let differing;
    for (const end = Date.now() + seconds * 1000; Date.now() < end; await sleep(100)) {
      differing = (await page.evaluate(`(${compareInPage})(${JSON.stringify(frame)})`)).differing;
      if (differing === 0) break;
    }
    return differing;
  };
  page.text = (id) => page.evaluate(`document.getElementById(${JSON.stringify(id)}).textContent`);
  page.status = async (pattern, seconds) => {
    let status = '';
    for (const end = Date.now() + seconds * 1000; Date.now() < end && !pattern.test(status); await sleep(100)) {
      status = await page.text('status');
    }
    return status;
  };
  page.click = (id) => page.evaluate(`document.getElementById(${JSON.stringify(id)}).click()`);
  page.choose = async (file) => {
    const { root } = await page.send('DOM.getDocument');
    const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#article' });
    await page.send('DOM.setFileInputFiles', { nodeId, files: [file] });
  };
  return page;
}

// Each check says what it found; `finish` ends the test with its verdict.
function checks() {
  let failures = 0;
  return {
    check(ok, what) {
      console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
      if (!ok) failures++;
    },
    finish() {
      console.log(failures === 0 ? 'the page passed' : `${failures} check(s) failed`);
      process.exit(failures === 0 ? 0 : 1);
    },
  };
}

// Runs a page test: `body(browser, work)` with headless Chromium and a
// temporary folder of its own (named from `prefix`), both ended and removed
// however the body ends; then `finish`, the checks' verdict. A body that
// throws fails the test.
function runPageTest(chromium, prefix, finish, body) {
  (async () => {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    const browser = new Browser(chromium);
    try {
      await body(browser, work);
    } finally {
      await browser.close();
      fs.rmSync(work, { recursive: true, force: true });
    }
    finish();
  })().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}

module.exports = { pageArguments, keys, runNative, pngUrl, nativeFrames, compareInPage, checks, runPageTest, openPage };
