// The web page's figures, in Debian's headless Chromium (a benchmark, not a
// test: it reports, it does not judge). scripts/web builds the page first.
//   node bench/web_page.js [ZUV_05_HTML] [IDLE_SECONDS] [AUDIO_SECONDS]
// Reports the page's size as one file and gzipped, the time from the start
// key to the first frame on the canvas, the main thread's CPU per second of
// idle reading (section 1, nothing pressed), the audio worklet's underruns
// while the music plays, and with the raster bar lit (section 4, QUILT) the
// main thread's CPU and the pixels put on the canvas a second (a changed
// frame puts only its changed lines).
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { Browser, sleep } = require('../tests/web/cdp');

const root = path.resolve(__dirname, '..');
const pagePath = path.resolve(process.argv[2] || path.join(root, 'build/web/zuv-05.html'));
const idleSeconds = Number(process.argv[3] || 20);
const audioSeconds = Number(process.argv[4] || 60);

async function main() {
  const bytes = fs.readFileSync(pagePath);
  const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
  console.log(`page: ${(bytes.length / 1024).toFixed(0)} KB as one file, ${(gzipped / 1024).toFixed(0)} KB gzipped (goal 600 KB, 200 KB)`);

  const browser = new Browser(process.env.ZUV_CHROMIUM || 'chromium');
  try {
    const page = await browser.newPage();
    await page.send('Page.enable');
    await page.send('Performance.enable', { timeDomain: 'threadTicks' });
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `window.zuvPixelsPut = 0;
      const putImageData = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (data, dx, dy, x, y, w, h) {
        window.zuvPixelsPut += w === undefined ? data.width * data.height : w * h;
        return putImageData.apply(this, arguments);
      };` });
    const loaded = new Promise((resolve) => page.onEvent(({ method }) => { if (method === 'Page.loadEventFired') resolve(); }));
    await page.send('Page.navigate', { url: 'file://' + pagePath });
    await loaded;
    // The start key once the program's runtime is up.
    for (let i = 0; i < 200 && !(await page.evaluate('window.zuvStats.ready')); i++) await sleep(50);
    await page.pressKey({ key: ' ', code: 'Space', keyCode: 32, text: ' ' });
    let stats;
    for (let i = 0; i < 100; i++, await sleep(20)) {
      stats = await page.evaluate('window.zuvStats');
      if (stats.firstFrameMs >= 0) break;
    }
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

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
