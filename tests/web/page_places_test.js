// The page's places and its editor's help, in Debian's headless Chromium:
// the address is a link to the place being read (a tab opened on it shows
// the same screen), a watched article saved again is read at the same place
// and a save that moved sections is noted beside the canvas, an article saved as UTF-8 is shown in CP437 as the
// native viewer shows its converted form (offered to save), and the
// checker's findings for a dropped draft are listed under the canvas by the
// draft's name, in the page's words, the verdict first and open.
// usage: node page_places_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT
// Exit 77 (skipped) when the web build is not there.
'use strict';
const fs = require('fs');
const path = require('path');
const { sleep } = require('./cdp');
const { pageArguments, keys, runNative, pngUrl, checks, runPageTest, openPage } = require('./page_fixture');

const { chromium, pagePath, nativeCapture, issue } = pageArguments();

// The native renderer's frame after `script`'s keys, as a PNG data URL.
function nativeFrame(work, name, article, script) {
  const dir = path.join(work, name);
  runNative(nativeCapture, dir, article, script);
  return pngUrl(path.join(dir, 'frame.png'));
}

const { check, finish } = checks();


runPageTest(chromium, 'zuv-page-places-', finish, async (browser, work) => {
  const article = fs.readFileSync(issue);
  const section3 = nativeFrame(work, 'section3', article, ['at 8.5 key Right', 'at 10.5 key Right', 'at 13 png frame.png']);
  const scrolled = nativeFrame(work, 'scrolled', article, [
    'at 8.5 key Right', 'at 10.5 key Right', 'at 13 key Down', 'at 13.2 key Down', 'at 13.4 key Down',
    'at 13.6 key Down', 'at 13.8 key Down', 'at 15 png frame.png']);

  // A reading: Right, Right, Down x5; the address then holds it.
  const page = await openPage(browser, 'file://' + pagePath);
  const historyAtStart = await page.evaluate('history.length');
  await page.pressKey(keys.Space);
  await sleep(5000);
  await page.pressKey(keys.Right);
  await sleep(1800);
  await page.pressKey(keys.Right);
  check(await page.waitForFrame(section3, 5) === 0, 'Right, Right shows section 3');
  for (let i = 0; i < 5; i++) {
    await page.pressKey(keys.Down);
    await sleep(200);
  }
  check(await page.waitForFrame(scrolled, 5) === 0, 'Down x5 scrolls section 3 as natively');
  await sleep(1500);  // the page sets its address at most once a second
  const address = await page.evaluate('location.href');
  const history = await page.evaluate('history.length');
  check(/#v=1&a=[0-9a-f]{8}&r=[0-9a-z.~]+$/.test(address), `the address links to the place (${address.split('#')[1]})`);
  check(history === historyAtStart, `keeping the place adds no history entry (${historyAtStart} then ${history})`);

  // Opened in another tab, it comes to the same screen on its own.
  const linked = await openPage(browser, address);
  await linked.pressKey(keys.Space);
  check(await linked.waitForFrame(scrolled, 15) === 0, 'a tab opened on the link shows the same screen');
  let placeSaid = '';
  for (let i = 0; i < 30 && !/^Section 3 of 8: IN DEPTH/.test(placeSaid); i++, await sleep(100)) placeSaid = await linked.text('spoken');
  check(/^Section 3 of 8: IN DEPTH/.test(placeSaid), `there the live region names the section reached ("${placeSaid}")`);

  // Addresses whose reading the page refuses: one clear line, the
  // fragment taken out of the address, the issue from its beginning.
  for (const [what, fragment] of [['not a reading', 'v=1&r=not!a!reading'],
    ['a key at 10^9 ms', `v=1&r=${(1e9).toString(36)}~0050`],
    ['25,000 keys', 'v=1&r=' + Array(25000).fill('1~0050').join('.')]]) {
    const refused = await openPage(browser, `file://${pagePath}#${fragment}`);
    await refused.pressKey(keys.Space);
    let status = '';
    for (let i = 0; i < 50 && !status; i++, await sleep(100)) status = await refused.text('status');
    const refusedAddress = await refused.evaluate('location.href');
    const frames = await refused.evaluate('window.zuvStats.framesShown');
    check(/^The place is broken: the address's reading .*: the issue starts from the beginning\.$/.test(status) && !refusedAddress.includes('#') && frames > 0,
      `an address with ${what} is refused in one line ("${status}"), taken out of the address (${refusedAddress.split('/').pop()}), and the issue runs`);
    await refused.send('Page.navigate', { url: 'about:blank' });
  }

  // A watched article saved again: read again at the same place. The
  // handle is one the page would have from a drop, its file changed by
  // the test.
  const changed = article.toString('latin1').replace('THE CANVAS', 'THE SCREEN');
  const changedFrame = nativeFrame(work, 'changed', Buffer.from(changed, 'latin1'), [
    'at 8.5 key Right', 'at 10.5 key Right', 'at 13 key Down', 'at 13.2 key Down', 'at 13.4 key Down',
    'at 13.6 key Down', 'at 13.8 key Down', 'at 15 png frame.png']);
  await linked.evaluate(`(() => {
    window.savedArticle = new File([${JSON.stringify(article.toString('latin1'))}], 'zuv-05.txt', { lastModified: 1 });
    Module.zuvPage.watchArticle({ kind: 'file', getFile: async () => window.savedArticle }, window.savedArticle);
  })()`);
  await sleep(1500);
  check(await linked.waitForFrame(scrolled, 1) === 0, 'a watched article that stays as it was is not read again');
  await linked.evaluate(`window.savedArticle = new File([${JSON.stringify(changed)}], 'zuv-05.txt', { lastModified: 2 })`);
  check(await linked.waitForFrame(changedFrame, 10) === 0, 'a watched article saved again is read at the same place');
  const watchStatus = await linked.text('status');
  check(/has changed: read again at the same place/.test(watchStatus), `the line under the canvas says so ("${watchStatus}")`);
  check(await linked.evaluate(`document.getElementById('sections-moved').hidden`), 'a save that moved no section is not noted');

  // Saved again with two lines more in section 1: the place is kept (the
  // same top line of section 3) and beside the canvas the checker says
  // what moved for the section being read.
  const movedLines = changed.split('\r\n');
  movedLines.splice(40, 0, '  one more', '  and another');
  const moved = movedLines.join('\r\n');
  const movedFrame = nativeFrame(work, 'moved', Buffer.from(moved, 'latin1'), [
    'at 8.5 key Right', 'at 10.5 key Right', 'at 13 key Down', 'at 13.2 key Down', 'at 13.4 key Down',
    'at 13.6 key Down', 'at 13.8 key Down', 'at 15 png frame.png']);
  await linked.evaluate(`window.savedArticle = new File([${JSON.stringify(moved)}], 'zuv-05.txt', { lastModified: 3 })`);
  check(await linked.waitForFrame(movedFrame, 10) === 0, 'a save that moved sections is read at the same place');
  const movedNote = await linked.evaluate(`[document.getElementById('sections-moved').textContent,
    document.getElementById('sections-moved').hidden]`);
  check(!movedNote[1] && /^zuv-05\.txt:91: section 3 starts at line 91, the layout at line 89: moved down 2 lines; mend: remove 2 lines from section 1/.test(movedNote[0]),
    `beside the canvas the note names section 3's shift ("${movedNote[0]}")`);

  // An article saved as UTF-8: the page shows its CP437 form.
  const utf8 = article.toString('latin1').replace('Hello again, and welcome', 'Caf\u00e9 again, and welcome');
  const utf8Path = path.join(work, 'utf8.txt');
  fs.writeFileSync(utf8Path, Buffer.from(utf8, 'utf8'));
  const cafe = nativeFrame(work, 'cafe', Buffer.from(utf8.replace('\u00e9', '\x82'), 'latin1'), ['at 8 png frame.png']);
  await page.choose(utf8Path);
  check(await page.waitForFrame(cafe, 15) === 0, 'a chosen UTF-8 article shows \u00e9 as \u00e9 in CP437');
  const conversion = await page.text('conversion');
  check(/^The page made utf8\.txt into what the viewer reads: 1 character into CP437\.$/.test(conversion),
    `the page says what it changed ("${conversion}")`);
  const offered = await page.evaluate(`[document.getElementById('converted').hidden,
    document.getElementById('converted-link').href, document.getElementById('converted-link').download]`);
  check(!offered[0] && /^blob:/.test(offered[1]) && offered[2] === 'zuv-05.txt',
    `the converted article is offered to save (${offered.join(', ')})`);
  check(!/#/.test(await page.evaluate('location.href')), 'a new article starts the reading over');

  // A draft with four lines inserted in section 1 and a tab, dropped on
  // the page: the findings name the draft and the moved sections, advise
  // what to do in the page, and the verdict comes first, open and said.
  const lines = article.toString('latin1').split('\r\n');
  lines.splice(20, 0, '  One more line.', '  And another.', '  And a third.', '  And a fourth.');
  lines[40] = '  a\ttab';
  await page.evaluate(`(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([${JSON.stringify(lines.join('\r\n'))}], 'draft.txt'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  })()`);
  let findings = '';
  for (let i = 0; i < 50 && !/moved down 4 lines/.test(findings); i++, await sleep(100)) findings = await page.text('findings');
  check(/^draft\.txt:\d+: section 2 starts at line \d+, the layout at line \d+: moved down 4 lines/m.test(findings),
    'the findings name draft.txt and section 2 moved down 4 lines');
  check(!/zuv-05\.txt/.test(findings), 'no finding names zuv-05.txt');
  check(/tab at column 4 .*put spaces in its place, save the file and drop it on the page again/.test(findings) &&
    !/`/.test(findings), 'the advice is what to do in the page, no command');
  const shown = await page.evaluate(`(() => {
    const section = document.getElementById('article-check');
    const details = document.getElementById('check-details');
    return { first: section.firstElementChild === details && details.firstElementChild.id === 'verdict',
      open: details.open, hidden: section.hidden, verdict: document.getElementById('verdict').textContent,
      said: document.getElementById('verdict-said').textContent,
      live: document.getElementById('verdict-said').getAttribute('aria-live') };
  })()`);
  check(shown.first && shown.open && !shown.hidden, `the verdict is first and the findings open (${JSON.stringify(shown)})`);
  check(/^draft\.txt is not fit to publish/.test(shown.verdict) && shown.said === shown.verdict && shown.live === 'assertive',
    `the verdict names draft.txt and is said to a screen reader ("${shown.said}")`);
});
