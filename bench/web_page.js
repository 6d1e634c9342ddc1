// The web page's figures, in Debian's headless Chromium (a benchmark, not a
// test: it reports, it does not judge). scripts/web builds the page first.
//   node bench/web_page.js [ZUV_05_HTML] [IDLE_SECONDS] [AUDIO_SECONDS]
// Reports the page's size as one file and gzipped, the time from the start
// key to the first frame on the canvas, the main thread's CPU per second of
// idle reading (section 1, nothing pressed), the audio worklet's underruns
// while the music plays, and with the raster bar lit (section 4, QUILT) the
// main thread's CPU and the pixels put on the canvas a second (a changed
// frame puts only its changed lines).
//   node bench/web_page.js --place [ZUV_05_HTML] [MINUTES]
// Opens the page on an address holding a reading of MINUTES (20 unless
// told) with a key every 10 s, and reports the time from the start key to
// the first frame at the place (the replay shows none before it), and the
// page's longest task meanwhile (the browser's long tasks, those over 50 ms),
// the start key's own task (the browser's audio context) apart.
//   node bench/web_page.js --timeline [ZUV_05_HTML] [KEYS]
// Opens the page on an address holding a reading of KEYS keys (20,000, the
// most one holds, unless told: Right or Left, then 19 Downs, again and
// again), and reports the time from the start key to the first frame at
// the place, the page's longest task meanwhile, the timeline's points and
// marks there, and the main thread's time a key for 100 keys pressed at 20
// a second, there and on a page opened on no reading, and of it the page's
// own part (the address and the timeline grown by a key, 2,000 times over,
// the page discarded after): what a key costs at the longest reading
// against the shortest.
//   node bench/web_page.js --driven [ZUV_05_HTML]
// Lets bench/reader_cost.py drive the page as a reader would, one command a
// line on standard input, one answer a line on standard output:
//   (at start)     browser PID       the browser is up, showing a blank tab
//   open           shown MS          the page loaded and started with a key;
//                                    MS from the key to its first frame
//   key NAME       ok                NAME: Down, Up, Right, Esc, Space or a letter
//   tone           playing STATE     the blank tab plays a tone as the page
//                                    plays its music (kToneScript)
//   silence        silent            it stops
//   latency        latency MS        the page's own estimate of its sound's lag
//   end            ended STATUS      Esc, then the status the page reports
//                                    once the program ends; the browser closes
// reader_cost.py counts the CPU of the browser's every process itself.
'use strict';
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const zlib = require('zlib');
const { Browser, sleep } = require('../tests/web/cdp');

const root = path.resolve(__dirname, '..');
const mode = /^--(driven|place|timeline)$/.test(process.argv[2] || '') ? process.argv[2].slice(2) : 'report';
const driven = mode === 'driven';
const args = process.argv.slice(mode === 'report' ? 2 : 3);
const pagePath = path.resolve(args[0] || path.join(root, 'build/web/zuv-05.html'));
const idleSeconds = Number(args[1] || 20);
const audioSeconds = Number(args[2] || 60);

const keys = {
  Down: { key: 'ArrowDown', code: 'ArrowDown', keyCode: 40 },
  Up: { key: 'ArrowUp', code: 'ArrowUp', keyCode: 38 },
  Right: { key: 'ArrowRight', code: 'ArrowRight', keyCode: 39 },
  Esc: { key: 'Escape', code: 'Escape', keyCode: 27 },
  Space: { key: ' ', code: 'Space', keyCode: 32, text: ' ' },
};
const keyNamed = (name) => keys[name] ||
  (/^[a-z]$/i.test(name) ? { key: name, code: `Key${name.toUpperCase()}`, keyCode: name.toUpperCase().charCodeAt(0), text: name } : null);

// Loads the page, waits for its runtime, presses the start key and waits for
// the first frame: the page's stats then.
async function openPage(page, fragment = '', waitSeconds = 2) {
  await page.send('Page.enable');
  const loaded = new Promise((resolve) => page.onEvent(({ method }) => { if (method === 'Page.loadEventFired') resolve(); }));
  await page.send('Page.navigate', { url: 'file://' + pagePath + fragment });
  await loaded;
  for (let i = 0; i < 200 && !(await page.evaluate('window.zuvStats.ready')); i++) await sleep(50);
  await page.pressKey(keys.Space);
  let stats;
  for (let i = 0; i < waitSeconds * 50; i++, await sleep(20)) {
    stats = await page.evaluate('window.zuvStats');
    if (stats.firstFrameMs >= 0) break;
  }
  return stats;
}

async function report() {
  const bytes = fs.readFileSync(pagePath);
  const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
  console.log(`page: ${bytes.length} B as one file, ${gzipped} B gzipped (goal 700,000 B, 230,000 B)`);

  const browser = new Browser(process.env.ZUV_CHROMIUM || 'chromium');
  try {
    const page = await browser.newPage();
    await page.send('Performance.enable', { timeDomain: 'threadTicks' });
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `window.zuvPixelsPut = 0;
      const putImageData = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (data, dx, dy, x, y, w, h) {
        window.zuvPixelsPut += w === undefined ? data.width * data.height : w * h;
        return putImageData.apply(this, arguments);
      };` });
    let stats = await openPage(page);
    console.log(`start key -> first frame: ${stats.firstFrameMs.toFixed(1)} ms (goal 300 ms)`);

    // Past the intro, reading section 1 with nothing pressed.
    await sleep(9000);
    const taskSeconds = async () => {
      const { metrics } = await page.send('Performance.getMetrics');
      return metrics.find((m) => m.name === 'TaskDuration').value;
    };
    const atIdle = await page.evaluate('window.zuvStats');
    const underrunsBefore = atIdle.underruns;
    const before = await taskSeconds();
    const started = Date.now();
    await sleep(idleSeconds * 1000);
    const cpu = (await taskSeconds()) - before;
    const wall = (Date.now() - started) / 1000;
    console.log(`idle reading: main thread ${(100 * cpu / wall).toFixed(1)} % of one core over ${wall.toFixed(0)} s (goal 5 %)`);

    await sleep(Math.max(0, audioSeconds - idleSeconds) * 1000);
    stats = await page.evaluate('window.zuvStats');
    const playedPerSecond = (stats.samplesPlayed - atIdle.samplesPlayed) / (audioSeconds);
    console.log(`audio: ${playedPerSecond.toFixed(0)} samples played a second (44100 wanted), ${stats.samplesSent} sent in all`);
    console.log(`audio (${stats.audio}, about ${stats.audioLatencyMs.toFixed(0)} ms from sample to output): ` +
      `${stats.underruns} underruns since the start, ${stats.underruns - underrunsBefore} over the last ` +
      `${audioSeconds} s of playing (goal 0)`);

    // The raster bar: section 4, QUILT typed.
    for (let i = 0; i < 3; i++) {
      await page.pressKey({ key: 'ArrowRight', code: 'ArrowRight', keyCode: 39 });
      await sleep(2500);
    }
    for (const c of 'QUILT') {
      await page.pressKey({ key: c, code: `Key${c}`, keyCode: c.charCodeAt(0), text: c });
      await sleep(150);
    }
    await sleep(1000);
    const barCpuBefore = await taskSeconds();
    const pixelsBefore = await page.evaluate('window.zuvPixelsPut');
    const barStarted = Date.now();
    await sleep(idleSeconds * 1000);
    const barCpu = (await taskSeconds()) - barCpuBefore;
    const barWall = (Date.now() - barStarted) / 1000;
    const pixels = (await page.evaluate('window.zuvPixelsPut')) - pixelsBefore;
    console.log(`raster bar: main thread ${(100 * barCpu / barWall).toFixed(1)} % of one core, ` +
      `${(pixels / barWall / 1e6).toFixed(2)} million pixels put on the canvas a second`);
  } finally {
    await browser.close();
  }
}

// A reading of `minutes` with a key every 10 s, as the page's address holds
// it (frontends/places: the milliseconds since the key before in base 36,
// `~`, the key as ASCII code and scan code in hex): Right and Left through
// the sections, Down between them.
function readingOf(minutes) {
  const right = '004d', left = '004b', down = '0050';
  const events = [];
  for (let i = 0; i < minutes * 6; i++) {
    const across = Math.floor(i / 2) % 14 < 7 ? right : left;
    events.push(`${(10000).toString(36)}~${i % 2 ? down : across}`);
  }
  return events.join('.');
}

async function place() {
  const minutes = Number(args[1] || 20);
  const browser = new Browser(process.env.ZUV_CHROMIUM || 'chromium');
  try {
    const page = await browser.newPage();
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `window.zuvLongTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.zuvLongTasks.push({ start: entry.startTime, ms: entry.duration });
      }).observe({ type: 'longtask', buffered: true });` });
    const stats = await openPage(page, `#v=1&r=${readingOf(minutes)}`, 120);
    await sleep(500);  // the long task observer reports after the task
    const tasks = await page.evaluate('window.zuvLongTasks');
    // The start key's own task (the page's start hooks, the audio context)
    // is the one under way when the page's start hook ran.
    const ofKey = (task) => task.start <= stats.startMs && stats.startMs <= task.start + task.ms;
    const longest = (list) => (list.length ? Math.max(...list.map((task) => task.ms)).toFixed(0) + ' ms' : 'none over 50 ms');
    console.log(`a ${minutes}-minute reading (a key every 10 s): back at the place ${(stats.firstFrameMs / 1000).toFixed(2)} s ` +
      `after the start key (goal 0.5 s); longest task meanwhile ${longest(tasks.filter((task) => !ofKey(task)))} ` +
      `(goal 50 ms), the start key's own ${longest(tasks.filter(ofKey))}`);
  } finally {
    await browser.close();
  }
}

// A reading of `count` keys in the page's exact form without a fingerprint:
// Right (Left on the way back through the sections), 2 s later the first
// of 19 Downs 150 ms apart, and again.
function denseReading(count) {
  const events = [];
  for (let i = 0; i < count; i++) {
    const across = Math.floor(i / 20) % 14 < 7 ? '004d' : '004b';
    events.push(i % 20 ? `${(150).toString(36)}~0050` : `${(2000).toString(36)}~${across}`);
  }
  return 'v=1&r=' + events.join('.');
}

async function timeline() {
  const count = Number(args[1] || 20000);
  const browser = new Browser(process.env.ZUV_CHROMIUM || 'chromium');
  const observeLongTasks = `window.zuvLongTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.zuvLongTasks.push(entry.duration);
    }).observe({ type: 'longtask', buffered: true });`;
  // The main thread's time a key, 100 Downs at 20 a second.
  const keyCost = async (page) => {
    const taskSeconds = async () => (await page.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    const before = await taskSeconds();
    for (let i = 0; i < 100; i++) {
      await page.pressKey(keys.Down);
      await sleep(50);
    }
    return ((await taskSeconds()) - before) * 1000 / 100;
  };
  try {
    const costs = [], pageParts = [];
    for (const fragment of ['#' + denseReading(count), '']) {
      const page = await browser.newPage();
      await page.send('Performance.enable', { timeDomain: 'threadTicks' });
      await page.send('Page.addScriptToEvaluateOnNewDocument', { source: observeLongTasks });
      const stats = await openPage(page, fragment, 600);
      await sleep(fragment ? 1000 : 9000);
      const shown = await page.evaluate(`[Number(document.getElementById('timeline-key').max),
        document.querySelectorAll('#timeline-marks li').length, Math.max(0, ...window.zuvLongTasks)]`);
      costs.push(await keyCost(page));
      pageParts.push(await page.evaluate(`(() => {
        const start = performance.now();
        for (let i = 0; i < 2000; i++) Module.zuvPage.readingGrew('.1~0050');
        return (performance.now() - start) / 2000;
      })()`));
      if (fragment) {
        console.log(`a reading of ${count} keys: at the place ${(stats.firstFrameMs / 1000).toFixed(1)} s after the start key, ` +
          `the timeline ${shown[0]} points and ${shown[1]} marks, the longest task ${shown[2].toFixed(0)} ms`);
      }
      await page.send('Page.navigate', { url: 'about:blank' });
    }
    console.log(`the main thread a key at 20 keys a second: ${costs[0].toFixed(2)} ms after ${count} keys, ` +
      `${costs[1].toFixed(2)} ms after none; the page's own part ${(pageParts[0] * 1000).toFixed(0)} µs and ` +
      `${(pageParts[1] * 1000).toFixed(0)} µs`);
  } finally {
    await browser.close();
  }
}

// A tab that plays sound as the page plays its music and does nothing else:
// a tone made on the main thread at the page's rate, as the page's frames
// make the music (70 times a second), and sent to an AudioWorklet in
// blocks of the page's size (1,024 samples), one message each. What the
// browser pays for it is what any page that plays sound pays.
const kToneScript = `(() => {
  const rate = 44100, block = 1024;
  const worklet = 'class Tone extends AudioWorkletProcessor {' +
    ' constructor() { super(); this.chunks = []; this.offset = 0; this.port.onmessage = (e) => this.chunks.push(e.data); }' +
    ' process(inputs, outputs) { const out = outputs[0][0]; let i = 0;' +
    '  while (i < out.length && this.chunks.length) { const c = this.chunks[0]; const n = Math.min(out.length - i, c.length - this.offset);' +
    '   out.set(c.subarray(this.offset, this.offset + n), i); i += n; this.offset += n;' +
    '   if (this.offset === c.length) { this.chunks.shift(); this.offset = 0; } }' +
    '  out.fill(0, i); return true; } }' +
    ' registerProcessor("tone", Tone);';
  const audio = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
  window.zuvTone = audio;
  return audio.audioWorklet.addModule('data:text/javascript,' + encodeURIComponent(worklet)).then(() => {
    const node = new AudioWorkletNode(audio, 'tone', { numberOfInputs: 0, outputChannelCount: [1] });
    node.connect(audio.destination);
    const start = performance.now();
    let made = 0, filled = 0, samples = new Float32Array(block);
    const frame = () => {
      for (const due = Math.floor((performance.now() - start) * rate / 1000); made < due; made++) {
        samples[filled++] = 0.2 * Math.sin(2 * Math.PI * 440 * made / rate);
        if (filled === block) { node.port.postMessage(samples, [samples.buffer]); samples = new Float32Array(block); filled = 0; }
      }
      window.zuvToneTimer = setTimeout(frame, 1000 / 70);
    };
    frame();
    return audio.state;
  });
})()`;

async function drive() {
  if (!fs.existsSync(pagePath)) throw new Error(`no page at ${pagePath} (scripts/web builds it)`);
  const browser = new Browser(process.env.ZUV_CHROMIUM || 'chromium');
  try {
    const page = await browser.newPage();
    console.log(`browser ${browser.process.pid}`);
    for await (const line of readline.createInterface({ input: process.stdin })) {
      const [command, name] = line.trim().split(/\s+/);
      if (command === 'open') {
        const stats = await openPage(page);
        console.log(`shown ${stats.firstFrameMs.toFixed(1)}`);
      } else if (command === 'tone') {
        // An AudioWorklet wants a secure context, as a file's page is and
        // about:blank is not: an empty file in the browser's own profile.
        const blank = path.join(browser.profile, 'blank.html');
        fs.writeFileSync(blank, '<!doctype html><title>blank</title>');
        await page.send('Page.enable');
        const loaded = new Promise((resolve) => page.onEvent(({ method }) => { if (method === 'Page.loadEventFired') resolve(); }));
        await page.send('Page.navigate', { url: 'file://' + blank });
        await loaded;
        console.log(`playing ${await page.evaluate(kToneScript)}`);
      } else if (command === 'silence') {
        await page.evaluate('clearTimeout(window.zuvToneTimer); window.zuvTone.close()');
        console.log('silent');
      } else if (command === 'latency') {
        console.log(`latency ${(await page.evaluate('window.zuvStats.audioLatencyMs')).toFixed(1)}`);
      } else if (command === 'key' && keyNamed(name)) {
        await page.pressKey(keyNamed(name));
        console.log('ok');
      } else if (command === 'end') {
        await page.pressKey(keys.Esc);
        let status = '';
        for (let i = 0; i < 200 && !/status/.test(status); i++, await sleep(100)) {
          status = await page.evaluate("document.getElementById('status').textContent");
        }
        const number = /status (\d+)/.exec(status);
        console.log(`ended ${number ? number[1] : 'none'}`);
        break;
      } else {
        throw new Error(`unknown command "${line}"`);
      }
    }
  } finally {
    await browser.close();
  }
}

({ report, driven: drive, place, timeline })[mode]().catch((error) => {
  console.error(error);
  process.exit(1);
});
