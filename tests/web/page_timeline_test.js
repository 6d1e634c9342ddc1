// The page's timeline of the reading's keys, in Debian's headless Chromium:
// after Right, Right, Down x5, Left each key is a point named by its key
// and its section, and the marks are the section changes the program's
// news told (count and place); Back takes the timeline's last point away;
// choosing an earlier point (a mark, or the range by its keys) shows the
// native capture tool's screen of that shorter reading, the marks before it
// kept and the address holding its keys; the range's own keys browse
// without going there; Esc is a point, and the range let go on the end
// screen goes back; at 390x844 with touch and at 1024x768 the timeline is
// under the screen with no sideways scroll.
// usage: node page_timeline_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT
// Exit 77 (skipped) when the web build is not there.
'use strict';
const fs = require('fs');
const path = require('path');
const { sleep } = require('./cdp');
const { pageArguments, keys, runNative, pngUrl, checks, runPageTest, openPage } = require('./page_fixture');

const { chromium, pagePath, nativeCapture, issue } = pageArguments();
const { check, finish } = checks();
const kEnter = { key: 'Enter', code: 'Enter', keyCode: 13, text: '\r' };
const kPageUp = { key: 'PageUp', code: 'PageUp', keyCode: 33 };
const kPageDown = { key: 'PageDown', code: 'PageDown', keyCode: 34 };

// What the timeline shows: its points, its marks, the range's value and
// what it says of it.
const timelineNow = `(() => {
  const range = document.getElementById('timeline-key');
  return { points: Number(range.max), value: Number(range.value), said: document.getElementById('timeline-said').textContent,
    marks: [...document.querySelectorAll('#timeline-marks button')].map((mark) =>
      ({ key: Number(mark.dataset.key), section: Number(mark.dataset.section), text: mark.textContent })) };
})()`;

runPageTest(chromium, 'zuv-page-timeline-', finish, async (browser, work) => {
  const article = fs.readFileSync(issue);
  let frames = 0;
  const nativeFrame = (script) => {
    const dir = path.join(work, `frame${++frames}`);
    runNative(nativeCapture, dir, article, script);
    return pngUrl(path.join(dir, 'frame.png'));
  };
  const section2 = nativeFrame(['at 8.5 key Right', 'at 11 png frame.png']);
  const section3 = nativeFrame(['at 8.5 key Right', 'at 10.5 key Right', 'at 13 png frame.png']);
  const scrolled = nativeFrame(['at 8.5 key Right', 'at 10.5 key Right', 'at 13 key Down', 'at 13.2 key Down',
    'at 13.4 key Down', 'at 13.6 key Down', 'at 13.8 key Down', 'at 15 png frame.png']);

  const page = await openPage(browser, 'file://' + pagePath);
  // The program's news of each section shown, with the keys pressed by then:
  // what the marks are held against.
  await page.evaluate(`(() => {
    window.keysPressed = 0;
    window.sectionsShown = [];
    const news = Module.zuvPage.news;
    Module.zuvPage.news = (kind, section, text, worded, line) => {
      if (kind === 0) window.sectionsShown.push({ key: window.keysPressed, section, text });
      news(kind, section, text, worded, line);
    };
  })()`);
  const press = async (key, pause) => {
    const shown = await page.evaluate('window.sectionsShown.length');
    await page.evaluate('window.keysPressed++');
    await page.pressKey(key);
    if (key !== keys.Right && key !== keys.Left) return sleep(pause);
    for (let i = 0; i < 50 && await page.evaluate('window.sectionsShown.length') === shown; i++) await sleep(100);
    return sleep(pause);
  };
  await page.pressKey(keys.Space);
  for (let i = 0; i < 100 && await page.evaluate('window.sectionsShown.length') === 0; i++) await sleep(100);
  const pressed = [keys.Right, keys.Right, keys.Down, keys.Down, keys.Down, keys.Down, keys.Down, keys.Left];
  for (const key of pressed) await press(key, key === keys.Down ? 200 : 500);

  // The marks are the keys after which the news told another section.
  const shown = await page.evaluate('window.sectionsShown');
  const changes = shown.filter((news, i) => news.key > 0 && (i === 0 || news.section !== shown[i - 1].section));
  const read = await page.evaluate(timelineNow);
  check(changes.length === 3, `the news told three section changes (${JSON.stringify(changes.map((c) => [c.key, c.section]))})`);
  check(read.points === pressed.length && read.value === pressed.length, `each key is a point, the range at the last (${read.value} of ${read.points})`);
  check(JSON.stringify(read.marks.map((mark) => [mark.key, mark.section])) === JSON.stringify(changes.map((c) => [c.key, c.section])) &&
    read.marks.every((mark, i) => mark.text.endsWith(changes[i].text)),
    `the marks are the section changes (${read.marks.map((mark) => mark.text).join('; ')})`);
  // Each point named by its key and its section.
  for (const [point, name] of [[0, /^The start, before any key, Section 1 of 8: /], [1, /^Key 1 of 8: Right, Section 2 of 8: /],
    [3, /^Key 3 of 8: Down, Section 3 of 8: /], [8, /^Key 8 of 8: Left, Section 2 of 8: /]]) {
    const said = await page.evaluate(`(() => {
      const range = document.getElementById('timeline-key');
      range.value = ${point};
      range.dispatchEvent(new Event('input'));
      return [document.getElementById('timeline-said').textContent, range.getAttribute('aria-valuetext')];
    })()`);
    check(name.test(said[0]) && said[1].toLowerCase() === said[0].toLowerCase(), `point ${point} is named "${said[0]}"`);
  }
  await page.evaluate(`document.getElementById('timeline-key').value = 8`);

  // Back: the timeline loses its last point, and its mark.
  await page.click('back');
  check(await page.waitForFrame(scrolled, 10) === 0, 'Back shows the screen before Left');
  const backed = await page.evaluate(timelineNow);
  check(backed.points === 7 && JSON.stringify(backed.marks.map((mark) => mark.key)) === '[1,2]',
    `after Back the timeline has 7 points and the marks before Left (${JSON.stringify(backed.marks.map((mark) => mark.key))})`);

  // A mark chosen: the screen of the reading up to it, the marks up to it
  // made again the same while the reading is run again unseen.
  await sleep(1500);
  await page.evaluate(`document.querySelector('#timeline-marks button[data-key="2"]').click()`);
  check(await page.waitForFrame(section3, 10) === 0, 'the mark at key 2 shows the native screen of Right, Right');
  await sleep(1500);  // the address is set at most once a second
  const atMark = await page.evaluate(timelineNow);
  const address = await page.evaluate('location.hash');
  check(atMark.points === 2 && JSON.stringify(atMark.marks.map((mark) => [mark.key, mark.section, mark.text])) ===
    JSON.stringify(read.marks.slice(0, 2).map((mark) => [mark.key, mark.section, mark.text])),
    `there the timeline has 2 points and the same first 2 marks (${atMark.marks.map((mark) => mark.text).join('; ')})`);
  check(/&r=[^~]*~004d[^~]*~004d$/.test(address), `the address holds the two keys (${address})`);

  // The range's keys browse without going there (Page Up and Page Down
  // from one section change to the next); Enter goes.
  await page.evaluate(`document.getElementById('timeline-key').focus()`);
  const values = [];
  for (const key of [keys.Left, kPageUp, kPageDown, kPageUp]) {
    await page.pressKey(key);
    values.push((await page.evaluate(timelineNow)).value);
  }
  await sleep(1500);
  check(JSON.stringify(values) === '[1,0,1,0]', `Left, Page Up, Page Down, Page Up on the range go to points ${values.join(', ')} (1, 0, 1, 0)`);
  await page.pressKey(keys.Right);
  const atOne = await page.evaluate(timelineNow);
  check(atOne.value === 1 && atOne.points === 2 && await page.waitForFrame(section3, 1) === 0 &&
    /^Key 1 of 2: Right, Section 2 of 8: /.test(atOne.said),
    `Right then names key 1 ("${atOne.said}") and the reading stays where it was`);
  await page.pressKey(kEnter);
  check(await page.waitForFrame(section2, 10) === 0, 'Enter there shows the native screen of Right');
  check((await page.evaluate(timelineNow)).points === 1, 'and the timeline has 1 point');

  // Esc is a point too (pressed on the range, it goes on to the program);
  // on the end screen the range let go at the point before it goes back
  // there.
  await sleep(1000);
  await page.pressKey(keys.Esc);
  let ended = false;
  for (let i = 0; i < 150 && !ended; i++, await sleep(100)) ended = await page.evaluate(`!document.getElementById('again').hidden`);
  const atEnd = await page.evaluate(timelineNow);
  check(ended && atEnd.points === 2 && /^Key 2 of 2: Esc, /.test(atEnd.said), `Esc ends the issue, its key the last point ("${atEnd.said}")`);
  await page.evaluate(`(() => {
    const range = document.getElementById('timeline-key');
    range.value = 1;
    range.dispatchEvent(new Event('change'));
  })()`);
  check(await page.waitForFrame(section2, 10) === 0, 'the range let go at key 1 shows the screen before Esc');

  // Under the screen, whole, at a phone's size with touch and at 1024x768.
  for (const size of [{ width: 390, height: 844, mobile: true }, { width: 1024, height: 768, mobile: false }]) {
    await page.send('Emulation.setDeviceMetricsOverride', { ...size, deviceScaleFactor: size.mobile ? 3 : 1 });
    await page.send('Emulation.setTouchEmulationEnabled', { enabled: size.mobile, maxTouchPoints: 5 });
    await sleep(300);
    const at = await page.evaluate(`(() => {
      const timeline = document.getElementById('timeline').getBoundingClientRect();
      const stage = document.getElementById('stage').getBoundingClientRect();
      const mark = document.querySelector('#timeline-marks button').getBoundingClientRect();
      return { under: timeline.top >= stage.bottom, inside: timeline.left >= 0 && timeline.right <= innerWidth,
        sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth, markHeight: mark.height };
    })()`);
    check(at.under && at.inside && !at.sideways && (!size.mobile || at.markHeight >= 44),
      `at ${size.width}x${size.height} the timeline is under the screen with no sideways scroll (${JSON.stringify(at)})`);
  }
});
