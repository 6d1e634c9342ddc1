// The page in Debian's headless Chromium, driven over the DevTools protocol:
// it loads from a file:// address and nothing from the network, starts on a
// key, shows section 1 exactly as the native renderer draws it with the
// music playing (its samples those of the native capture from the first),
// its text layer holds the native `screen` text and a screen reader is told
// every line that comes into the window, in order, each section's arrival
// and end, and the issue's end once, with no art in the accessibility tree;
// Right shows section 2,
// QUILT lights the raster bar in section 4 (only the bar's lines put on the
// canvas, none over a settled second), Esc ends on the end screen with the
// end said in words, a chosen or dropped article restarts the viewer on it
// (as text only; the last of two drops wins), Ctrl+Break stops it, the page
// keeps the PC's keys from the browser and leaves it the browser's own, and
// nothing is logged as an error; "Save the issue as text" saves what
// zuv-check --export text writes. Then on an emulated phone: the screen fits
// its width, swipes, flicks and drags become the viewer's keys, and every
// button is a finger's size, the bar's keys each sending its key; a swipe
// too short says so, and a tap shows the controls, which step aside while
// reading.
// usage: node page_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT NATIVE_ZUV_CHECK
// Exit 77 (skipped) when the web build is not there.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { sleep } = require('./cdp');
const { pageArguments, keys, runNative, pngUrl, compareInPage, checks, runPageTest } = require('./page_fixture');

const { chromium, pagePath, nativeCapture, issue, nativeCheck } = pageArguments();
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
    runNative(nativeCapture, dir, article, script);
    for (const name of names) frames[name] = pngUrl(path.join(dir, `${name}.png`));
  };
  run('issue', fs.readFileSync(issue), [
    'at 8 png section1.png', 'at 8 screen section1.txt', 'at 8.1 key Down', 'at 8.6 screen down1.txt',
    'at 8.7 key Down', 'at 8.8 key Down', 'at 8.9 key Down', 'at 9 key Down', 'at 9.5 png down5.png',
    'at 9.5 screen down5.txt', 'at 9.6 key Right', 'at 12 png section2.png', 'at 12 screen section2.txt',
    'at 12.5 key Right', 'at 14.5 png section3.png', 'at 15 key Right', 'at 17 png section4.png',
    'at 17.5 key Esc', 'at end png end.png', 'at end screen end.txt', 'wav intro.wav'],
    ['section1', 'down5', 'section2', 'section3', 'section4', 'end']);
  run('own', ownArticle, ['at 8 png own.png', 'until 8.5'], ['own']);
  run('touch', fs.readFileSync(issue), [
    'at 8 key Down', 'at 8.5 png touchDown.png', 'at 9 key PgDn', 'at 10 png touchPageDown.png', 'at 10.5 key Right',
    'at 13 png touchSection2.png', 'until 13.5'], ['touchDown', 'touchPageDown', 'touchSection2']);
  for (const name of ['section1', 'down1', 'down5', 'section2', 'end']) {
    frames[`${name}Text`] = fs.readFileSync(path.join(work, 'issue', `${name}.txt`), 'utf8');
  }
  frames.introSamples = fs.readFileSync(path.join(work, 'issue', 'intro.wav')).subarray(44);
  return frames;
}

const { check, finish } = checks();

// Before the page's own script: what the page puts on its canvas (line
// ranges, with the time) and the samples it sends its worklet, as 16-bit
// values, up to six seconds of them.
const probe = `window.zuvProbe = { puts: [], samples: [], blocks: [] };
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (data, dx, dy, x, y, w, h) {
    if (this.canvas.id === 'screen') {
      const lines = h === undefined ? data.height : h, first = y === undefined ? 0 : y;
      window.zuvProbe.puts.push({ t: performance.now(), first, lines, pixels: (w === undefined ? data.width : w) * lines });
    }
    return putImageData.apply(this, arguments);
  };
  const postMessage = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message) {
    if (message instanceof Float32Array) {
      window.zuvProbe.blocks.push(message.length);
      for (const x of message) if (window.zuvProbe.samples.length < 6 * 44100) window.zuvProbe.samples.push(Math.round(x * 32768));
    }
    return postMessage.apply(this, arguments);
  };`;

// A keydown made in the page and whether the page kept it from the browser.
const prevented = (init) => page_.evaluate(`(() => {
  const event = new KeyboardEvent('keydown', Object.assign({ bubbles: true, cancelable: true }, ${JSON.stringify(init)}));
  document.body.dispatchEvent(event);
  return event.defaultPrevented;
})()`);
let page_ = null;
const browserKeys = [
  ['Ctrl+R', { key: 'r', code: 'KeyR', ctrlKey: true }], ['F5', { key: 'F5', code: 'F5' }],
  ['Ctrl+=', { key: '=', code: 'Equal', ctrlKey: true }], ['Ctrl+-', { key: '-', code: 'Minus', ctrlKey: true }],
  ['Ctrl+0', { key: '0', code: 'Digit0', ctrlKey: true }], ['Ctrl+W', { key: 'w', code: 'KeyW', ctrlKey: true }],
  ['Ctrl+T', { key: 't', code: 'KeyT', ctrlKey: true }], ['Ctrl+L', { key: 'l', code: 'KeyL', ctrlKey: true }],
  ['F11', { key: 'F11', code: 'F11' }], ['Ctrl+Shift+I', { key: 'I', code: 'KeyI', ctrlKey: true, shiftKey: true }],
];
const pcKeys = [
  ['Down', { key: 'ArrowDown', code: 'ArrowDown' }], ['Esc', { key: 'Escape', code: 'Escape' }],
  ['Space', { key: ' ', code: 'Space' }], ['a', { key: 'a', code: 'KeyA' }], ['Tab', { key: 'Tab', code: 'Tab' }],
  ['PageDown', { key: 'PageDown', code: 'PageDown' }], ['F1', { key: 'F1', code: 'F1' }],
];
async function keysPrevented(list) {
  const result = [];
  for (const [name, init] of list) result.push([name, await prevented(init)]);
  return result;
}
const named = (list, want) => list.filter(([, was]) => was === want).map(([name]) => name).join(' ') || 'none';

// Collects what the live region is given to say, paragraph by paragraph.
const saidProbe = `window.zuvSaid = [];
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver((records) => records.forEach((record) =>
      record.addedNodes.forEach((node) => window.zuvSaid.push(node.textContent))))
      .observe(document.getElementById('spoken'), { childList: true });
  });`;
// The bundled issue's line n (from 1), without the blanks around it.
const issueLine = (n) => fs.readFileSync(issue, 'latin1').split('\r\n')[n - 1].trim();
// Lines said, one a line, from the paragraphs said since paragraph `from`.
const linesSaid = (said, from = 0) => said.slice(from).join('\n').split('\n');

async function openPage(browser, errors, setUp = async () => {}) {
  const page = await browser.newPage();
  page.onEvent(({ method, params }) => {
    if (method === 'Runtime.consoleAPICalled' && params.type === 'error') {
      errors.push(params.args.map((a) => a.value ?? a.description).join(' '));
    }
    if (method === 'Runtime.exceptionThrown') errors.push(params.exceptionDetails.exception?.description || params.exceptionDetails.text);
    if (method === 'Log.entryAdded' && params.entry.level === 'error') errors.push(params.entry.text);
    if (method === 'Page.javascriptDialogOpening') {
      errors.push(`a dialog opened: ${params.message}`);
      page.send('Page.handleJavaScriptDialog', { accept: true });
    }
    // Anything but the page's own file and data: URLs is the network.
    if (method === 'Network.requestWillBeSent' && !/^(file|data):/.test(params.request.url)) {
      errors.push(`the page loaded ${params.request.url}`);
    }
  });
  await page.send('Runtime.enable');
  await page.send('Log.enable');
  await page.send('Page.enable');
  await page.send('Network.enable');
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: probe });
  await page.send('Page.addScriptToEvaluateOnNewDocument', {source: saidProbe});
  await setUp(page);
  const loaded = new Promise((resolve) => page.onEvent(({ method }) => { if (method === 'Page.loadEventFired') resolve(); }));
  await page.send('Page.navigate', { url: 'file://' + path.resolve(pagePath) });
  await loaded;
  // Waits until the canvas shows `frame` exactly; the last comparison.
  page.compare = (frame) => page.evaluate(`(${compareInPage})(${JSON.stringify(frame)})`);
  page.waitForFrame = async (frame, seconds) => {
    let result;
    for (const end = Date.now() + seconds * 1000; Date.now() < end; await sleep(100)) {
      result = await page.compare(frame);
      if (result.differing === 0) break;
    }
    return result;
  };
  page.text = () => page.evaluate("Array.from(document.getElementById('text').children, (row) => row.textContent + '\\n').join('')");
  // The last thing said, and everything said since the page opened (each a
  // paragraph of the live region).
  page.spoken = () => page.evaluate("document.getElementById('spoken').lastElementChild?.textContent || ''");
  page.allSaid = () => page.evaluate('window.zuvSaid.slice()');
  page.waitFor = async (expression, seconds) => {
    let value;
    for (const end = Date.now() + seconds * 1000; Date.now() < end; await sleep(100)) {
      value = await page.evaluate(expression);
      if (value) break;
    }
    return value;
  };
  for (let i = 0; i < 100 && !(await page.evaluate('window.zuvStats.ready')); i++) await sleep(100);
  return page;
}

// Drops files on the page as a reader drags them from the desktop.
async function drop(page, files) {
  const data = { items: [], files, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) await page.send('Input.dispatchDragEvent', { type, x: 100, y: 100, data });
}

async function readTheIssue(browser, frames, work) {
  const errors = [];
  const page = await openPage(browser, errors);
  page_ = page;

  const startText = await page.evaluate("document.getElementById('start')?.textContent || ''");
  check(/press a key to start/.test(startText), `the first screen says how to start ("${startText}")`);
  const csp = await page.evaluate(`document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content || ''`);
  check(/default-src 'none'/.test(csp) && /script-src 'sha256-[^']+' 'wasm-unsafe-eval'/.test(csp) && !/unsafe-inline'[^;]*;/.test(csp.split('style-src')[0]),
    `the page's Content-Security-Policy lets run only its own script ("${csp}")`);
  // Before the start Tab walks the page's controls, each saying what it does.
  const controls = await page.evaluate(`Array.from(document.querySelectorAll('button:not([hidden]), input:not([hidden])'))
    .filter((element) => element.offsetParent !== null || element.id === 'start')
    .map((element) => element.tabIndex >= 0 && (element.textContent.trim() || element.title || element.labels?.[0]?.textContent.trim()) ? '' : element.id || element.outerHTML)
    .filter(Boolean)`);
  check(controls.length === 0, `every control is reached by Tab and says what it does (not: ${controls.join(' ') || 'none'})`);
  const beforeStart = await keysPrevented([['Tab', { key: 'Tab', code: 'Tab' }], ...browserKeys]);
  check(named(beforeStart, true) === 'none', `before the start Tab and the browser's keys are the browser's (kept: ${named(beforeStart, true)})`);
  const label = await page.evaluate("document.getElementById('screen').getAttribute('aria-label') || ''");
  check(/screen/.test(label), `the canvas has a label ("${label}")`);

  // Every key the test presses is the issue's: the page keeps it from the
  // browser (no scrolling, no leaving the page).
  let keysPressed = 0;
  const pressKey = page.pressKey.bind(page);
  page.pressKey = (key) => { keysPressed++; return pressKey(key); };
  await page.evaluate(`window.keysSeen = [];
    window.addEventListener('keydown', (event) => { if (event.isTrusted) window.keysSeen.push([event.key, event.defaultPrevented]); })`);

  await page.pressKey(keys.Space);
  const section1 = await page.waitForFrame(frames.section1, 15);
  check(section1.width === 720 && section1.height === 400, `the canvas's backing store is 720x400 (${section1.width}x${section1.height})`);
  check(section1.differing === 0, `section 1 equals the native renderer's frame (${section1.differing} pixels differ)`);
  check(await page.text() === frames.section1Text, 'the text layer holds section 1 as the native screen capture does');
  // The issue as text, from the function zuv-check --export uses.
  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads);
  await page.browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.evaluate("document.getElementById('save-text').click()");
  const saved = path.join(downloads, 'zuv-05-issue.txt');
  const exported = execFileSync(nativeCheck, ['--export', 'text', issue, '-']).toString();
  const savedText = () => (fs.existsSync(saved) ? fs.readFileSync(saved, 'utf8') : '');
  for (let i = 0; i < 50 && savedText() !== exported; i++) await sleep(100);
  check(savedText() === exported, `"Save the issue as text" saves what zuv-check --export text writes (${JSON.stringify(savedText().slice(0, 60))}: ${savedText().length} of ${exported.length} bytes)`);
  // The box: 4:3 by default, square pixels unticked; the glass the reader
  // sees holds the frame at a whole multiple (rows all the same height),
  // which one step more takes to the box.
  const shape = () => page.evaluate(`(() => {
    const screen = document.getElementById('screen'), box = document.getElementById('glass').getBoundingClientRect();
    return { ratio: box.width / box.height, width: box.width, multiple: parseFloat(screen.style.width) / 720,
             rows: parseFloat(screen.style.height) / 400 };
  })()`);
  const monitor = await shape();
  await page.evaluate("document.getElementById('aspect').click()");
  const square = await shape();
  await page.evaluate("document.getElementById('aspect').click()");
  const whole = (s) => Number.isInteger(s.multiple) && s.multiple === s.rows && s.multiple >= 1;
  check(Math.abs(monitor.width / (4 / 3) - monitor.width / monitor.ratio) <= 1 && whole(monitor) &&
    Math.abs(square.ratio - 720 / 400) < 0.01 && whole(square),
    `the box is 4:3 by default and square-pixelled unticked, drawn at a whole multiple (${JSON.stringify({ monitor, square })})`);
  const sound = await page.evaluate('window.zuvStats');
  check(sound.audio === 'running' && sound.samplesPlayed > 44100,
    `the music plays through WebAudio (${sound.audio}, ${sound.samplesPlayed} samples played)`);
  await page.waitFor('window.zuvProbe.samples.length === 6 * 44100', 10);
  const sent = await page.evaluate('({ samples: window.zuvProbe.samples, blocks: window.zuvProbe.blocks.slice(0, 100) })');
  const native = frames.introSamples;
  let firstDiffering = -1;
  for (let i = 0; i < sent.samples.length && firstDiffering < 0; i++) if (sent.samples[i] !== native.readInt16LE(2 * i)) firstDiffering = i;
  check(sent.samples.length === 6 * 44100 && firstDiffering < 0 && sent.blocks.every((n) => n === 1024),
    `the samples sent equal the native capture's from sample 0 (${sent.samples.length} compared, first differing ${firstDiffering}; ` +
    `blocks of ${[...new Set(sent.blocks)].join(', ')} samples)`);
  const brokenBefore = await keysPrevented(browserKeys);
  check(named(brokenBefore, true) === 'none', `while the issue runs the browser's keys are the browser's (kept: ${named(brokenBefore, true)})`);

  // A selection of row 3 copies what the row shows; Ctrl+C then copies and
  // does not stop the issue.
  const selected = await page.evaluate(`(() => {
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('text').children[2]);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return String(getSelection());
  })()`);
  check(selected === frames.section1Text.split('\n')[2], `a selection of row 3 copies its text ("${selected.trim()}")`);
  const copyKept = await prevented({ key: 'c', code: 'KeyC', ctrlKey: true });
  check(!copyKept, 'Ctrl+C with text selected is the browser\'s copy');
  await page.evaluate('getSelection().removeAllRanges()');

  // Section 1's arrival: its number, its name, and its first screen's
  // lines with words (lines 27 to 43), none of its art or rules.
  const worded = (n) => /[0-9A-Za-z]/.test(issueLine(n));
  const wordedLines = (first, last) =>
      Array.from({length: last - first + 1}, (_, i) => first + i).filter(worded).map(issueLine);
  const arrival = linesSaid(await page.allSaid()).map((line) => line.trim()).filter((line) => line);
  check(
      JSON.stringify(arrival) ===
          JSON.stringify(['Section 1 of 8: EDITORIAL ZUV issue #5, 29 Aug 1995', ...wordedLines(27, 43)]),
      `section 1's arrival says its number, its name and its first screen's lines with words (${arrival.length} said)`);
  // No row of art or rules is in the accessibility tree.
  const {nodes} = await page.send('Accessibility.getFullAXTree');
  const rowsOfArt =
      frames.section1Text.split('\n').map((row) => row.trim()).filter((row) => row && !/[0-9A-Za-z]{2}/.test(row));
  const artInTree = nodes.filter(
      (node) => node.role?.value === 'StaticText' && !node.ignored &&
          rowsOfArt.includes(String(node.name?.value || '').trim()));
  check(
      rowsOfArt.length > 0 && artInTree.length === 0,
      `no row of art or rules is in the accessibility tree (${artInTree.length} of ${rowsOfArt.length} there)`);
  const saidBefore = (await page.allSaid()).length;

  await page.pressKey(keys.Down);
  const lineSaid = await page.waitFor(
      `document.getElementById('spoken').lastElementChild?.textContent.trim() === ${JSON.stringify(issueLine(44))}`, 5);
  check(lineSaid, `Down tells the line that scrolled in ("${await page.spoken()}")`);
  for (let i = 0; i < 4; i++) {
    await page.pressKey(keys.Down);
    await sleep(50);
  }
  const down5 = await page.waitForFrame(frames.down5, 5);
  check(down5.differing === 0 && await page.text() === frames.down5Text,
    `after Down x5 the canvas (${down5.differing} pixels differ) and the text layer equal the native capture's`);
  await sleep(500);
  const down5Said = linesSaid(await page.allSaid(), saidBefore).map((line) => line.trim()).filter((line) => line);
  check(
      JSON.stringify(down5Said) === JSON.stringify(wordedLines(44, 48)),
      `Down x5, 50 ms apart, says the 5 new lines with words (${JSON.stringify(down5Said)})`);
  // Read on to the end, a Down every 0.35 s: every line with words once, in
  // order, then the end; Down at the end says the end again.
  for (let i = 0; i < 14; i++) {
    await page.pressKey(keys.Down);
    await sleep(350);
  }
  await sleep(500);
  const section1Said = linesSaid(await page.allSaid()).map((line) => line.trim()).filter((line) => line);
  check(
      JSON.stringify(section1Said) === JSON.stringify([
        'Section 1 of 8: EDITORIAL ZUV issue #5, 29 Aug 1995', ...wordedLines(27, 62), 'End of section 1 of 8.'
      ]),
      `read through with Down, section 1's ${
          wordedLines(27, 62).length} lines with words are said once, in order, then its end (${
          section1Said.length} said)`);
  const saidAtEnd = (await page.allSaid()).length;
  await page.pressKey(keys.Down);
  await page.waitFor(`window.zuvSaid.length > ${saidAtEnd}`, 3);
  check(
      await page.spoken() === 'End of section 1 of 8.',
      `Down at the section's end says its end ("${await page.spoken()}")`);

  await page.pressKey(keys.Right);
  const section2 = await page.waitForFrame(frames.section2, 5);
  check(section2.differing === 0, `Right shows section 2 (${section2.differing} pixels differ)`);
  const nameSaid = await page.waitFor(
    "window.zuvSaid.some((said) => said.startsWith('Section 2 of 8: ZUV #5 - 29 August 1995 - IN THIS ISSUE'))", 5);
  check(nameSaid, `the section's name is told when it is shown ("${await page.spoken()}")`);

  await page.pressKey(keys.Right);
  await page.waitForFrame(frames.section3, 5);
  await page.pressKey(keys.Right);
  const section4 = await page.waitForFrame(frames.section4, 5);
  check(section4.differing === 0, `section 4 equals the native frame (${section4.differing} pixels differ)`);
  // Sections 3 and 4 share a header picture: the name is still section 4's.
  const fourSaid = await page.waitFor("window.zuvSaid.some((said) => said.startsWith('Section 4 of 8: FEATURE'))", 5);
  check(fourSaid, `section 4's name is told after section 3's ("${await page.spoken()}")`);
  // A settled second puts nothing on the canvas.
  await sleep(500);
  const settled = await page.evaluate(`(async () => {
    const from = window.zuvProbe.puts.length;
    await new Promise((resolve) => setTimeout(resolve, 1000));
    return window.zuvProbe.puts.slice(from).reduce((sum, put) => sum + put.pixels, 0);
  })()`);
  check(settled === 0, `a settled second puts no pixels on the canvas (${settled} put)`);

  for (const c of 'QUILT') {
    await page.pressKey(letter(c));
    await sleep(150);
  }
  // The bar's height follows the notes the music strikes, so it shows on
  // some frames only: watch for three seconds. It changes only what was
  // background, and only its lines go to the canvas.
  let lit = 0, offBackground = 0;
  const putsFrom = await page.evaluate('window.zuvProbe.puts.length');
  const watchStart = await page.evaluate('performance.now()');
  for (const end = Date.now() + 3000; Date.now() < end; await sleep(50)) {
    const bar = await page.compare(frames.section4);
    lit = Math.max(lit, bar.differing);
    offBackground += bar.differing - bar.differingOnBlack;
  }
  check(lit >= 720 && offBackground === 0,
    `QUILT lights the raster bar (up to ${lit} pixels lit, ${offBackground} outside the background)`);
  const barPuts = await page.evaluate(`window.zuvProbe.puts.slice(${putsFrom}).filter((put) => put.t >= ${watchStart} + 1000 && put.t < ${watchStart} + 2000)`);
  // The bar's lines: those of section 4 whose cells are background in
  // colour register 0 from edge to edge, which the bar may light; the rest
  // of the screen holds text.
  const barLines = await page.evaluate(`(() => {
    const lines = new Set();
    for (const put of window.zuvProbe.puts.slice(${putsFrom})) for (let y = put.first; y < put.first + put.lines; y++) lines.add(y);
    return lines.size;
  })()`);
  const pixelsPut = barPuts.reduce((sum, put) => sum + put.pixels, 0);
  check(barPuts.length > 0 && pixelsPut < barPuts.length * 720 * 400 / 4 && barLines < 400,
    `a second of the raster bar puts only its lines (${pixelsPut} pixels in ${barPuts.length} frames, ${barLines} of 400 lines touched)`);

  await page.pressKey(keys.Esc);
  const end = await page.waitForFrame(frames.end, 15);
  check(end.differing === 0, `Esc ends on the end screen (${end.differing} pixels differ)`);
  let status = await page.waitFor("document.getElementById('status').textContent", 3);
  check(status === 'The issue has ended.', `the line under the canvas says "${status}"`);
  await sleep(500);
  check(await page.text() === frames.endText, 'the text layer holds the end screen as the native screen capture does');
  const endSaid = await page.spoken();
  const endsSaid = (await page.allSaid()).filter((said) => /ended/.test(said)).length;
  const liveRegions = await page.evaluate(
    "Array.from(document.querySelectorAll('[aria-live], [role=status]')).filter((region) => /ended/.test(region.textContent)).length");
  check(/The issue has ended\..*again/.test(endSaid) && endsSaid === 1 && liveRegions === 1,
    `the end is told once, by one live region ("${endSaid}", ${endsSaid} times, in ${liveRegions} live regions)`);
  const again = await page.evaluate("!document.getElementById('again').hidden && document.getElementById('again').textContent");
  check(/again/.test(again), `the page offers to read the issue again ("${again}")`);
  const afterEnd = await keysPrevented([...browserKeys, ...pcKeys]);
  check(named(afterEnd, true) === 'none', `after the end every key is the browser's (kept: ${named(afterEnd, true)})`);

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
  const own = await page.waitForFrame(frames.own, 15);
  check(own.differing === 0, `a chosen article restarts the ended viewer on it (${own.differing} pixels differ)`);
  await chooseOwnArticle();
  await sleep(1000);
  const intro = await page.compare(frames.own);
  const againOwn = await page.waitForFrame(frames.own, 15);
  status = await page.evaluate("document.getElementById('status').textContent");
  check(intro.differing > 0 && againOwn.differing === 0 && status === 'Reading own.txt as the issue.',
    `a chosen article restarts the running viewer (intro shown: ${intro.differing > 0}, then the article: ` +
    `${againOwn.differing} pixels differ; status line "${status}")`);

  // An article that holds markup, in a file named as markup, reaches the
  // page as text: no element is added.
  const markup = '<img src=x onerror=alert(1)>';
  const markupPath = path.join(work, `${markup}.txt`);
  fs.writeFileSync(markupPath, fs.readFileSync(issue, 'latin1').replace('Hello again,', markup), 'latin1');
  const elementsBefore = await page.evaluate("document.getElementsByTagName('*').length");
  await drop(page, [markupPath]);
  const shown = await page.waitFor(`document.getElementById('text').textContent.includes(${JSON.stringify(markup)})`, 15);
  const elementsAfter = await page.evaluate("document.getElementsByTagName('*').length");
  const images = await page.evaluate("document.getElementsByTagName('img').length");
  status = await page.evaluate("document.getElementById('status').textContent");
  check(shown && elementsAfter === elementsBefore && images === 0 && status === `Reading ${markup}.txt as the issue.`,
    `a dropped article of markup shows as text and adds no element (${elementsBefore} elements, then ${elementsAfter}; "${status}")`);

  // A 16 MiB article keeps the reader waiting 11 minutes before its first
  // section: the line under the canvas says how far its reading has got,
  // due 3.7 s into the run on emulated time, within 2 s of the intro's end.
  const longPath = path.join(work, 'long.txt');
  fs.writeFileSync(longPath, Buffer.alloc(16 * 1024 * 1024, fs.readFileSync(issue)));
  await drop(page, [longPath]);
  const progress = await page.waitFor("/^reading \\S+: \\d+ % of 16\\.0 MiB$/.test(document.getElementById('status').textContent) && " +
    "document.getElementById('status').textContent", 15);
  check(progress, `a long article's reading shows how far it has got on the line under the canvas ("${progress}")`);

  // Two drops 10 ms apart, a large file first: the second is read.
  const largePath = path.join(work, 'large.txt');
  fs.writeFileSync(largePath, Buffer.alloc(64 * 1024 * 1024, 'large article\r\n'));
  await drop(page, [largePath]);
  await sleep(10);
  await drop(page, [ownPath]);
  const lastDrop = await page.waitForFrame(frames.own, 20);
  await sleep(2000);
  status = await page.evaluate("document.getElementById('status').textContent");
  const stillOwn = await page.compare(frames.own);
  check(lastDrop.differing === 0 && stillOwn.differing === 0 && status === 'Reading own.txt as the issue.',
    `of two drops 10 ms apart the second is read (${stillOwn.differing} pixels differ from it; "${status}")`);

  // Ctrl+C without a selection is the PC's break key.
  await page.pressKey(keys.CtrlC);
  status = await page.waitFor("document.getElementById('status').textContent.startsWith('You stopped') && document.getElementById('status').textContent", 3);
  check(status === 'You stopped the issue with Ctrl+Break.', `Ctrl+C without a selection stops it: "${status}"`);
  await page.evaluate("document.getElementById('again').click()");
  await page.waitForFrame(frames.own, 15);
  await page.pressKey(keys.CtrlBreak);
  status = await page.waitFor("document.getElementById('status').textContent.startsWith('You stopped') && document.getElementById('status').textContent", 3);
  check(status === 'You stopped the issue with Ctrl+Break.', `read again, Ctrl+Break stops it: "${status}"`);

  const keysSeen = await page.evaluate('window.keysSeen');
  const passed = keysSeen.filter(([, wasPrevented]) => !wasPrevented).map(([key]) => key);
  check(keysSeen.length === keysPressed && passed.length === 0,
    `the page keeps its keys from the browser (${keysSeen.length} of ${keysPressed} keys seen, passed on: ${passed.join(' ') || 'none'})`);
  check(errors.length === 0, `nothing logged as an error${errors.length ? ': ' + errors.join('; ') : ''}`);
}

// On a phone, held upright: 390x844 with touch.
async function readOnAPhone(browser, frames) {
  const errors = [];
  const page = await openPage(browser, errors, async (tab) => {
    await tab.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
    await tab.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  });
  const touch = async (points) => {
    for (const [type, x, y, pause] of points) {
      await page.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
      if (pause) await sleep(pause);
    }
  };
  // A finger from (x, y) moving by (dx, dy) in `steps` moves over `ms`.
  const swipe = (x, y, dx, dy, steps, ms) => {
    const points = [['touchStart', x, y, 0]];
    for (let i = 1; i <= steps; i++) points.push(['touchMove', x + (dx * i) / steps, y + (dy * i) / steps, ms / steps]);
    points.push(['touchEnd', 0, 0, 0]);
    return touch(points);
  };
  const history = await page.evaluate("[history.length, location.href.split('#')[0]]");
  const glassBox = await page.evaluate("(() => { const r = document.getElementById('glass').getBoundingClientRect(); return { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 }; })()");
  await touch([['touchStart', glassBox.x, glassBox.y, 50], ['touchEnd', 0, 0, 0]]);
  await page.waitFor('!document.getElementById("start")', 5);
  await sleep(8000);
  const box = await page.evaluate(`(() => {
    const glass = document.getElementById('screen').getBoundingClientRect();
    const row = document.getElementById('text').children[0].getBoundingClientRect();
    return { left: glass.left, right: glass.right, top: glass.top, bottom: glass.bottom, rowRight: row.right, rowLeft: row.left,
             width: innerWidth, height: innerHeight };
  })()`);
  check(box.left >= 0 && box.right <= box.width && box.top >= 0 && box.bottom <= box.height && Math.abs(box.rowLeft - box.left) < 1 && Math.abs(box.rowRight - box.right) < 1,
    `on a 390x844 phone the screen lies inside the viewport, all 80 columns (${JSON.stringify(box)})`);
  const middle = { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 };
  const rowHeight = (box.bottom - box.top) / 25;
  // A slow drag up by one row and a bit: one line.
  await swipe(middle.x, middle.y, 0, -rowHeight * 1.3, 10, 500);
  const down = await page.waitForFrame(frames.touchDown, 5);
  check(down.differing === 0, `a drag up scrolls a line (${down.differing} pixels differ from the native frame after Down)`);
  // A flick up: a page.
  await swipe(middle.x, middle.y + 60, 0, -120, 3, 60);
  const pageDown = await page.waitForFrame(frames.touchPageDown, 5);
  check(pageDown.differing === 0, `a flick up turns a page (${pageDown.differing} pixels differ from the native frame after Page Down)`);
  await swipe(middle.x + 80, middle.y, -160, 0, 6, 200);
  const section2 = await page.waitForFrame(frames.touchSection2, 6);
  check(section2.differing === 0, `a swipe left shows section 2 (${section2.differing} pixels differ)`);
  const historyAfter = await page.evaluate("[history.length, location.href.split('#')[0]]");
  check(JSON.stringify(historyAfter) === JSON.stringify(history), `the tab's history is unchanged by swipes (${historyAfter.join(', ')})`);
  // Touch that tells: the controls have stepped aside while reading; a swipe
  // too short to be taken says so; a tap on the screen shows the controls.
  const display = (id) => page.evaluate(`getComputedStyle(document.getElementById('${id}')).display`);
  check(await display('touch-keys') === 'none', 'while reading on a touch screen the on-screen keys have stepped aside');
  await swipe(middle.x, middle.y, -20, 0, 4, 100);
  const sign = await page.waitFor("!document.getElementById('gesture-sign').hidden && document.getElementById('gesture-sign').textContent", 2);
  check(/Too short/.test(sign || ''), `a swipe too short to be taken says so over the screen ("${sign}")`);
  await touch([['touchStart', middle.x, middle.y, 50], ['touchEnd', 0, 0, 0]]);
  await sleep(100);
  check(await display('touch-keys') !== 'none' && await display('controls') !== 'none', 'a tap on the screen shows the on-screen keys and the controls');
  // Turned on its side: the screen still fits.
  await page.send('Emulation.setDeviceMetricsOverride', { width: 844, height: 390, deviceScaleFactor: 3, mobile: true });
  await sleep(300);
  const landscape = await page.evaluate(`(() => {
    const glass = document.getElementById('screen').getBoundingClientRect();
    return glass.left >= 0 && glass.right <= innerWidth && glass.top >= 0 && glass.width > 0 && [glass.width, glass.height, innerWidth, innerHeight].join('x');
  })()`);
  check(landscape, `turned on its side the screen still lies inside the viewport's width (${landscape})`);
  const touchKeys = await page.evaluate("getComputedStyle(document.getElementById('touch-keys')).display");
  check(touchKeys !== 'none', `the on-screen keys are shown on a touch screen (${touchKeys})`);
  // Every button of the page is a finger's size, and each key of the bar
  // sends its key.
  const small = await page.evaluate(`Array.from(document.querySelectorAll('button'))
    .filter((b) => b.offsetParent !== null)
    .map((b) => [b.textContent.trim(), b.getBoundingClientRect()])
    .filter(([, r]) => r.width < 44 || r.height < 44).map(([name, r]) => name + ' ' + r.width + 'x' + r.height)`);
  check(
      small.length === 0,
      `on a touch screen every button is at least 44x44 CSS px (smaller: ${small.join(', ') || 'none'})`);
  const scrollKeys = ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'ArrowLeft', 'ArrowRight'];
  await page.evaluate(`window.zuvGestureKeys = [];
    const call = Module.ccall;
    Module.ccall = function (name, returns, types, args) {
      if (name === 'zuv_gesture_key') window.zuvGestureKeys.push(args[0]);
      return call.apply(this, arguments);
    };`);
  for (const key of scrollKeys) {
    const at = await page.evaluate(`(() => {
      const r = document.querySelector('#touch-keys [data-key="${key}"]').getBoundingClientRect();
      return { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 };
    })()`);
    await touch([['touchStart', at.x, at.y, 50], ['touchEnd', 0, 0, 0]]);
  }
  const sent = await page.evaluate('window.zuvGestureKeys');
  check(
      JSON.stringify(sent) === JSON.stringify(scrollKeys),
      `the bar's Up, Down, Page Up, Page Down, Left and Right send their keys (${sent.join(' ')})`);
  await sleep(2500);  // the slides of Left and Right
  const esc = await page.evaluate(`(() => {
    const r = document.querySelector('#touch-keys [data-key="Escape"]').getBoundingClientRect();
    return { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 };
  })()`);
  await touch([['touchStart', esc.x, esc.y, 50], ['touchEnd', 0, 0, 0]]);
  const ended = await page.waitFor("document.getElementById('status').textContent === 'The issue has ended.'", 15);
  check(ended, 'a tap on the on-screen Esc ends the issue');
  check(errors.length === 0, `nothing logged as an error on the phone${errors.length ? ': ' + errors.join('; ') : ''}`);
}

runPageTest(chromium, 'zuv-page-test-', finish, async (browser, work) => {
  const frames = nativeFrames(work);
  await readTheIssue(browser, frames, work);
  await readOnAPhone(browser, frames);
});
