// The reader's controls on the page, in Debian's headless Chromium: #pause
// (and the Pause key) and a hidden tab stop the frame clock (no samples are
// made while paused) and a key or the control starts it again, the key going
// no further; #mute sends the worklet zeros; #volume at 50 halves every
// sample, and is kept for the next visit; #calm shows the raster bar as one
// steady colour (nothing put on the canvas over a settled second), offered
// but not ticked when the browser prefers reduced motion.
// usage: node page_controls_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT
// Exit 77 (skipped) when the web build is not there.
'use strict';
const path = require('path');
const { Browser, sleep } = require('./cdp');
const { pageArguments, keys, checks } = require('./page_fixture');

const { chromium, pagePath } = pageArguments();
const { check, finish } = checks();

// Before the page's script: the samples the program hands the page, and
// those the page sends its worklet, in order; what is put on the canvas.
const probe = `window.zuvProbe = { raw: [], sent: [], puts: 0 };
  const postMessage = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message) {
    if (message instanceof Float32Array) window.zuvProbe.sent.push(Array.from(message));
    return postMessage.apply(this, arguments);
  };
  const putImageData = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function () {
    if (this.canvas.id === 'screen') window.zuvProbe.puts++;
    return putImageData.apply(this, arguments);
  };`;
// The program's own samples, as the page's door hands them on.
const rawProbe = `(() => {
  const play = Module.zuvPage.playAudio;
  Module.zuvPage.playAudio = (samples) => { window.zuvProbe.raw.push(Array.from(samples)); play(samples); };
})()`;

// `reducedMotion`: the browser says the reader prefers reduced motion.
async function openPage(browser, errors, reducedMotion = false) {
  const page = await browser.newPage();
  page.onEvent(({ method, params }) => {
    if (method === 'Runtime.exceptionThrown') errors.push(params.exceptionDetails.exception?.description || params.exceptionDetails.text);
  });
  await page.send('Runtime.enable');
  await page.send('Page.enable');
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: probe });
  if (reducedMotion) await page.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-reduced-motion', value: 'reduce' }] });
  const loaded = new Promise((resolve) => page.onEvent(({ method }) => { if (method === 'Page.loadEventFired') resolve(); }));
  await page.send('Page.navigate', { url: 'file://' + path.resolve(pagePath) });
  await loaded;
  for (let i = 0; i < 100 && !(await page.evaluate('window.zuvStats.ready')); i++) await sleep(100);
  return page;
}

const samplesSent = (page) => page.evaluate('window.zuvStats.samplesSent');
const markShown = (page) => page.evaluate("!document.getElementById('paused-mark').hidden");
const click = (page, id) => page.evaluate(`document.getElementById('${id}').click()`);
// Whether the frame clock moves over `ms`: the samples made meanwhile.
async function madeOver(page, ms) {
  const before = await samplesSent(page);
  await sleep(ms);
  return (await samplesSent(page)) - before;
}

// The samples sent from now on against the program's own from now on:
// whether every one sent is the program's times `gain`, and how many.
const sentAgainstRaw = `(gain) => {
  const sent = window.zuvProbe.sent.slice(1).flat();  // the first block may hold samples from before
  const raw = window.zuvProbe.raw.flat();
  const want = (i) => raw[i] * gain / 32768;
  for (let offset = 0; offset + 64 < raw.length; offset++) {
    let j = 0;
    while (j < 64 && Math.fround(want(offset + j)) === sent[j]) j++;
    if (j < 64) continue;
    let all = 0;
    for (; all < sent.length && offset + all < raw.length; all++) if (Math.fround(want(offset + all)) !== sent[all]) return { ok: false, all };
    return { ok: all > 1000, all };
  }
  return { ok: false, all: 0 };
}`;
const resetProbe = (page) => page.evaluate('window.zuvProbe.raw = []; window.zuvProbe.sent = []; true');

async function main() {
  const browser = new Browser(chromium);
  const errors = [];
  try {
    let page = await openPage(browser, errors);
    await page.evaluate(rawProbe);
    check(await page.evaluate("!!document.getElementById('pause') && !!document.getElementById('mute') && document.getElementById('volume').type === 'range' && !!document.getElementById('calm')"),
      'the page has #pause, #mute, a #volume range and #calm');
    const offered = "document.getElementById('calm-offer').classList.contains('offered')";
    check(!(await page.evaluate(offered)), 'no reduced motion asked: calm is not offered');
    await page.pressKey(keys.Space);
    for (let i = 0; i < 100 && (await samplesSent(page)) < 44100; i++) await sleep(100);
    check((await madeOver(page, 500)) > 10000, 'the issue runs: samples are made');

    // The button.
    await click(page, 'pause');
    await sleep(200);
    check(await markShown(page), 'paused, the mark beside the canvas shows');
    check((await madeOver(page, 1500)) === 0, 'paused by the button, the frame clock stands still');
    await page.pressKey(keys.Down);
    await sleep(200);
    check(!(await markShown(page)), 'a key goes on: the mark is gone');
    check((await madeOver(page, 500)) > 10000, 'a key goes on: the frame clock runs again');
    // The Pause key, and the button going on.
    await page.pressKey({ key: 'Pause', code: 'Pause', keyCode: 19 });
    await sleep(200);
    check((await madeOver(page, 1000)) === 0, 'the Pause key pauses');
    await click(page, 'pause');
    check((await madeOver(page, 500)) > 10000, 'the button goes on');
    // A hidden tab.
    const setHidden = (hidden) => page.evaluate(`Object.defineProperty(document, 'hidden', { configurable: true, get: () => ${hidden} });
      document.dispatchEvent(new Event('visibilitychange')); true`);
    await setHidden(true);
    await sleep(200);
    check((await madeOver(page, 1000)) === 0 && (await markShown(page)), 'a hidden tab pauses by itself');
    await setHidden(false);
    await sleep(200);
    check((await madeOver(page, 500)) > 10000 && !(await markShown(page)), 'shown again, it goes on');

    // Volume 50 halves every sample; mute sends zeros.
    await page.evaluate("const v = document.getElementById('volume'); v.value = '50'; v.dispatchEvent(new Event('input')); true");
    await sleep(300);
    await resetProbe(page);
    await sleep(1500);
    const halved = await page.evaluate(`(${sentAgainstRaw})(0.5)`);
    check(halved.ok, `at volume 50 every sample sent is half the program's (${halved.all} compared)`);
    await click(page, 'mute');
    await sleep(300);
    await resetProbe(page);
    await sleep(1000);
    const muted = await page.evaluate('(() => { const sent = window.zuvProbe.sent.slice(1).flat(); return { n: sent.length, zeros: sent.every((x) => x === 0) }; })()');
    check(muted.n > 10000 && muted.zeros, `muted, the worklet gets zeros (${muted.n} samples)`);
    check((await madeOver(page, 300)) > 3000, 'muted, the program plays on');
    await click(page, 'mute');

    // Calm: the raster bar puts nothing on the canvas once settled.
    for (const c of 'quilt') {
      await page.pressKey({ key: c, code: `Key${c.toUpperCase()}`, keyCode: c.toUpperCase().charCodeAt(0), text: c });
      await sleep(150);
    }
    await sleep(1000);
    const putsOver = async (ms) => {
      const before = await page.evaluate('window.zuvProbe.puts');
      await sleep(ms);
      return (await page.evaluate('window.zuvProbe.puts')) - before;
    };
    check((await putsOver(1000)) > 10, 'faithful, the raster bar is drawn frame after frame');
    await click(page, 'calm');
    await sleep(500);
    check((await putsOver(1000)) === 0, 'calm, the bar is one steady colour: nothing is put on the canvas over a second');
    await click(page, 'calm');
    await sleep(300);
    check((await putsOver(1000)) > 10, 'faithful again, the bar is back');

    // Reduced motion asked: offered, not forced.
    page = await openPage(browser, errors, true);
    check(await page.evaluate(offered), 'reduced motion asked: calm is offered');
    check(!(await page.evaluate("document.getElementById('calm').checked")), 'reduced motion asked: calm is not ticked for the reader');

    // The volume is kept for the next visit.
    page = await openPage(browser, errors);
    check((await page.evaluate("document.getElementById('volume').value")) === '50', 'the volume is kept in the browser\'s storage');
    check(errors.length === 0, `nothing went wrong in the page (${errors.join('; ') || 'no errors'})`);
  } finally {
    await browser.close();
  }
  finish();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
