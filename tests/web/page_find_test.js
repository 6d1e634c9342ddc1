// Finding a word in the whole issue on the page, in Debian's headless
// Chromium: "AdLib" lists every line of the sections that shows it, with its
// section and line, as the article holds them; choosing a hit takes the
// reading there by keys, to the screen the native capture tool shows for
// that section and line, forwards and back through the sections. A bookmark
// added in section 5 and chosen from section 1 shows the same rows.
// usage: node page_find_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT
// Exit 77 (skipped) when the web build is not there.
'use strict';
const fs = require('fs');
const { sleep } = require('./cdp');
const { pageArguments, keys, nativeFrames, checks, runPageTest, openPage } = require('./page_fixture');

const { chromium, pagePath, nativeCapture, issue } = pageArguments();
const { check, finish } = checks();

runPageTest(chromium, 'zuv-page-find-', finish, async (browser, work) => {
  const article = fs.readFileSync(issue).toString('latin1').split('\r\n');
  const page = await openPage(browser, 'file://' + pagePath);
  const find = async (word) => {
    await page.evaluate(`document.getElementById('find').value = ${JSON.stringify(word)};
      document.getElementById('find-form').requestSubmit()`);
    return page.evaluate(`Array.from(document.querySelectorAll('#find-hits button')).map((b) =>
      ({ section: +b.dataset.section, line: +b.dataset.line, articleLine: +b.dataset.articleLine, text: b.textContent }))`);
  };
  const hits = await find('AdLib');
  // Two more article lines hold it, between sections, never shown.
  check(hits.length === 10, `"AdLib" has 10 hits (${hits.length}): ${await page.text('find-said')}`);
  const words = (line) => article[line - 1].slice(0, 79).trim().replace(/\s+/g, ' ');
  check(hits.every((hit) => /adlib/i.test(article[hit.articleLine - 1]) &&
    hit.text === `Section ${hit.section}, line ${hit.line}: ${words(hit.articleLine)}`),
    'each hit is a line of the article that holds the word, named with its section and line');
  check(hits.every((hit, i) => i === 0 || (hit.section === hits[i - 1].section
    ? hit.line - hits[i - 1].line === hit.articleLine - hits[i - 1].articleLine : hit.section > hits[i - 1].section)),
    'the hits come in the article\'s order, each section\'s lines counted from its first');
  check((await find('no such word here')).length === 0 && /nowhere/.test(await page.text('find-said')), 'a word the issue lacks is said to be nowhere');

  const fingerprint = await page.evaluate('UTF8ToString(Module._zuv_article_fingerprint())');
  const nativeFrame = nativeFrames(nativeCapture, work);
  const nativeAt = (section, line) =>
    nativeFrame(fs.readFileSync(issue), [`place v=1&a=${fingerprint}&s=${section}&l=${line}`, 'at 25 png frame.png']);
  await page.pressKey(keys.Space);
  await sleep(5000);
  await page.pressKey(keys.Right);
  await sleep(1800);
  await find('AdLib');
  // Forwards to section 7, then back to section 1.
  for (const articleLine of [826, 38]) {
    const hit = hits.find((h) => h.articleLine === articleLine);
    await page.evaluate(`document.querySelector('#find-hits button[data-article-line="${articleLine}"]').click()`);
    check(await page.waitForFrame(nativeAt(hit.section, hit.line), 20) === 0,
      `choosing section ${hit.section}, line ${hit.line} shows the native screen of that place`);
    const shown = await page.text('text');
    check(shown.includes(words(articleLine).slice(0, 30)), 'the hit\'s line is in the window');
  }

  // A bookmark added in section 5 and chosen from section 1 shows the same rows.
  const press = async (key, times, ms) => {
    for (let i = 0; i < times; i++) {
      await page.pressKey(key);
      await sleep(ms);
    }
  };
  await press(keys.Right, 4, 1800);
  await press(keys.Down, 3, 200);
  await sleep(500);
  const marked = await page.text('text');
  await page.click('bookmark');
  const mark = await page.evaluate(`(() => { const item = document.querySelector('#bookmarks li');
    return item && { name: item.querySelector('button.go').textContent, link: item.querySelector('a').href }; })()`);
  check(mark && /^Section 5 of 8: .+ \u2014 .+/.test(mark.name) && new RegExp(`#v=1&a=${fingerprint}&s=5&l=4$`).test(mark.link),
    `the bookmark is named for its section and line and links to it (${mark && mark.name}, ${mark && mark.link.split('#')[1]})`);
  await press(keys.Left, 4, 1800);
  check(/Section 1 of 8/.test(await page.text('spoken')), 'Left x4 is back in section 1');
  await page.evaluate(`document.querySelector('#bookmarks li button.go').click()`);
  let rows = '';
  for (const end = Date.now() + 20000; Date.now() < end && rows !== marked; await sleep(100)) rows = await page.text('text');
  check(rows === marked, 'the bookmark chosen from section 1 shows the same rows');
});
