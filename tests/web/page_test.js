// The page in Debian's headless Chromium, driven over the DevTools protocol:
// it loads from a file:// address, starts on a key, shows section 1 exactly
// as the native renderer draws it with the music playing, Right shows
// section 2, QUILT lights the raster bar in section 4, Esc ends on the end
// screen with "status 0" under the canvas, a chosen article restarts the
// viewer on it, Ctrl+Break stops it, the page keeps its keys from the
// browser, and nothing is logged as an error.
// usage: node page_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT
// Exit 77 (skipped) when the web build is not there.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser, sleep } = require('./cdp');

const [chromium, pagePath, nativeCapture, issue] = process.argv.slice(2).map((arg, i) => (i === 0 ? arg : path.resolve(arg)));
if (!fs.existsSync(pagePath)) {
  console.log(`no web build at ${pagePath} (scripts/web makes it): skipped`);
  process.exit(77);
}

const keys = {
  Space: { key: ' ', code: 'Space', keyCode: 32, text: ' ' },
  Right: { key: 'ArrowRight', code: 'ArrowRight', keyCode: 39 },
  Esc: { key: 'Escape', code: 'Escape', keyCode: 27 },
  CtrlBreak: { key: 'Cancel', code: 'Pause', keyCode: 3, modifiers: 2 },
};
// A reader's own article: one line of text, no sections of its own.
const ownArticle = 'A reader\'s own article, read in the page.\r\n';
const letter = (c) => ({ key: c, code: `Key${c}`, keyCode: c.charCodeAt(0), text: c });

// The native renderer's frames of the same screens, settled (after the
// intro's fade, after each slide), as PNG data URLs: the bundled issue read
// through to the end, and a reader's own article's first screen.
function nativeFrames(work) {
  const frames = {};
  const run = (folder, article, script, names) => {
    const dir = path.join(work, folder);
    fs.mkdirSync(dir);
    fs.writeFileSync(path.join(dir, 'zuv-05.txt'), article);
    fs.writeFileSync(path.join(dir, 'script.txt'), script.join('\n') + '\n');
    try {
      execFileSync(nativeCapture, ['script.txt'], { cwd: dir, stdio: 'ignore' });
    } catch (error) {
      if (error.status !== 124) throw error;  // stopped by `until`
    }
    for (const name of names) {
      frames[name] = 'data:image/png;base64,' + fs.readFileSync(path.join(dir, `${name}.png`)).toString('base64');
    }
  };
  run('issue', fs.readFileSync(issue), [
    'at 8 png section1.png', 'at 8.5 key Right', 'at 11 png section2.png',
    'at 11.5 key Right', 'at 13.5 png section3.png', 'at 14 key Right', 'at 16 png section4.png',
    'at 16.5 key Esc', 'at end png end.png'], ['section1', 'section2', 'section3', 'section4', 'end']);
  run('own', ownArticle, ['at 8 png own.png', 'until 8.5'], ['own']);
  return frames;
}

// In the page: the canvas against a PNG, pixel by pixel. Counts the pixels
// that differ, and of those the ones black in the PNG (colour register 0,
// which the raster bar rewrites line by line).
const compareInPage = `async (url) => {
  const image = new Image();
  image.src = url;
  await image.decode();
  const scratch = document.createElement('canvas');
  scratch.width = 720; scratch.height = 400;
  const context = scratch.getContext('2d');
  context.drawImage(image, 0, 0);
  const want = context.getImageData(0, 0, 720, 400).data;
  const screen = document.getElementById('screen');
  const have = screen.getContext('2d').getImageData(0, 0, 720, 400).data;
  let differing = 0, differingOnBlack = 0;
  for (let i = 0; i < want.length; i += 4) {
    if (want[i] !== have[i] || want[i + 1] !== have[i + 1] || want[i + 2] !== have[i + 2]) {
      differing++;
      if (want[i] === 0 && want[i + 1] === 0 && want[i + 2] === 0) differingOnBlack++;
    }
  }
  return { differing, differingOnBlack, width: screen.width, height: screen.height };
}`;

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failures++;
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-page-test-'));
  const browser = new Browser(chromium);
  try {
    const frames = nativeFrames(work);
    const page = await browser.newPage();
    const errors = [];
    page.onEvent(({ method, params }) => {
      if (method === 'Runtime.consoleAPICalled' && params.type === 'error') {
        errors.push(params.args.map((a) => a.value ?? a.description).join(' '));
      }
      if (method === 'Runtime.exceptionThrown') errors.push(params.exceptionDetails.exception?.description || params.exceptionDetails.text);
      if (method === 'Log.entryAdded' && params.entry.level === 'error') errors.push(params.entry.text);
    });
    await page.send('Runtime.enable');
    await page.send('Log.enable');
    await page.send('Page.enable');
    const loaded = new Promise((resolve) => page.onEvent(({ method }) => { if (method === 'Page.loadEventFired') resolve(); }));
    await page.send('Page.navigate', { url: 'file://' + path.resolve(pagePath) });
    await loaded;

    // Waits until the canvas shows `frame` exactly; the last comparison.
    const compare = (frame) => page.evaluate(`(${compareInPage})(${JSON.stringify(frame)})`);
    async function waitForFrame(frame, seconds) {
      let result;
      for (const end = Date.now() + seconds * 1000; Date.now() < end; await sleep(100)) {
        result = await compare(frame);
        if (result.differing === 0) break;
      }
      return result;
    }

    const startText = await page.evaluate("document.getElementById('start')?.textContent || ''");
    check(/press a key to start/.test(startText), `the first screen says how to start ("${startText}")`);
    for (let i = 0; i < 100 && !(await page.evaluate('window.zuvStats.ready')); i++) await sleep(100);

    // Every key the test presses is the issue's: the page keeps it from the
    // browser (no scrolling, no leaving the page).
    let keysPressed = 0;
    const pressKey = page.pressKey.bind(page);
    page.pressKey = (key) => { keysPressed++; return pressKey(key); };
    await page.evaluate(`window.keysSeen = [];
      window.addEventListener('keydown', (event) => window.keysSeen.push([event.key, event.defaultPrevented]))`);

    await page.pressKey(keys.Space);
    const section1 = await waitForFrame(frames.section1, 15);
    check(section1.width === 720 && section1.height === 400, `the canvas's backing store is 720x400 (${section1.width}x${section1.height})`);
    check(section1.differing === 0, `section 1 equals the native renderer's frame (${section1.differing} pixels differ)`);

    const sound = await page.evaluate('window.zuvStats');
    check(sound.audio === 'running' && sound.samplesPlayed > 44100,
      `the music plays through WebAudio (${sound.audio}, ${sound.samplesPlayed} samples played)`);

    await page.pressKey(keys.Right);
    const section2 = await waitForFrame(frames.section2, 5);
    check(section2.differing === 0, `Right shows section 2 (${section2.differing} pixels differ)`);

    await page.pressKey(keys.Right);
    await waitForFrame(frames.section3, 5);
    await page.pressKey(keys.Right);
    const section4 = await waitForFrame(frames.section4, 5);
    check(section4.differing === 0, `section 4 equals the native frame (${section4.differing} pixels differ)`);

    for (const c of 'QUILT') {
      await page.pressKey(letter(c));
      await sleep(150);
    }
    // The bar's height follows the notes the music strikes, so it shows on
    // some frames only: watch for three seconds. It changes only what was
    // background.
    let lit = 0, offBackground = 0;
    for (const end = Date.now() + 3000; Date.now() < end; await sleep(50)) {
      const bar = await compare(frames.section4);
      lit = Math.max(lit, bar.differing);
      offBackground += bar.differing - bar.differingOnBlack;
    }
    check(lit >= 720 && offBackground === 0,
      `QUILT lights the raster bar (up to ${lit} pixels lit, ${offBackground} outside the background)`);

    await page.pressKey(keys.Esc);
    const end = await waitForFrame(frames.end, 15);
    check(end.differing === 0, `Esc ends on the end screen (${end.differing} pixels differ)`);
    let status = '';
    for (let i = 0; i < 30 && !status; i++, await sleep(100)) status = await page.evaluate("document.getElementById('status').textContent");
    check(status === 'The issue has ended (status 0).', `the line under the canvas says "${status}"`);
    // Choosing a file restarts the viewer on it, after the end and while it
    // runs (the intro again, then the article; the line under the canvas
    // names the article, with no end line for the run cut short).
    const ownPath = path.join(work, 'own.txt');
    fs.writeFileSync(ownPath, ownArticle);
    const chooseOwnArticle = async () => {
      const { root } = await page.send('DOM.getDocument');
      const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#article' });
      await page.send('DOM.setFileInputFiles', { nodeId, files: [ownPath] });
    };
    await chooseOwnArticle();
    const own = await waitForFrame(frames.own, 15);
    check(own.differing === 0, `a chosen article restarts the ended viewer on it (${own.differing} pixels differ)`);
    await chooseOwnArticle();
    await sleep(1000);
    const intro = await compare(frames.own);
    const again = await waitForFrame(frames.own, 15);
    status = await page.evaluate("document.getElementById('status').textContent");
    check(intro.differing > 0 && again.differing === 0 && status === 'Reading own.txt as the issue.',
      `a chosen article restarts the running viewer (intro shown: ${intro.differing > 0}, then the article: ` +
      `${again.differing} pixels differ; status line "${status}")`);

    await page.pressKey(keys.CtrlBreak);
    for (let i = 0; i < 30 && !status.startsWith('Stopped'); i++, await sleep(100)) {
      status = await page.evaluate("document.getElementById('status').textContent");
    }
    check(status === 'Stopped with Ctrl+Break (status 255).', `Ctrl+Break stops it: "${status}"`);

    const keysSeen = await page.evaluate('window.keysSeen');
    const passed = keysSeen.filter(([, prevented]) => !prevented).map(([key]) => key);
    check(keysSeen.length === keysPressed && passed.length === 0,
      `the page keeps its keys from the browser (${keysSeen.length} of ${keysPressed} keys seen, passed on: ${passed.join(' ') || 'none'})`);
    check(errors.length === 0, `nothing logged as an error${errors.length ? ': ' + errors.join('; ') : ''}`);
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'the page passed' : `${failures} check(s) failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
