// Links to a line and Back on the page, in Debian's headless Chromium:
// "Copy link" gives the short form of the line at the window's top, which
// a fresh tab opens at the screen the native capture tool shows for that
// place; a link on another article (one byte changed) or of a later format
// is refused in one line and the issue starts from its beginning; Back runs
// the reading again without its last key, the Esc that ended it too, and
// walks back key by key.
// usage: node page_links_test.js CHROMIUM ZUV_05_HTML NATIVE_ZUV_CAPTURE ISSUE_TXT
// Exit 77 (skipped) when the web build is not there.
'use strict';
const fs = require('fs');
const path = require('path');
const { sleep } = require('./cdp');
const { pageArguments, keys, nativeFrames, compareInPage, checks, runPageTest, openPage } = require('./page_fixture');

const { chromium, pagePath, nativeCapture, issue } = pageArguments();
const { check, finish } = checks();

runPageTest(chromium, 'zuv-page-links-', finish, async (browser, work) => {
  const nativeFrame = nativeFrames(nativeCapture, work);
  const article = fs.readFileSync(issue);
  const section4 = nativeFrame(article, ['at 8.5 key Right', 'at 10.5 key Right', 'at 12.5 key Right', 'at 15 png frame.png']);

  // Right, Right, Right, Down x5: the link names section 4, line 6.
  const page = await openPage(browser, 'file://' + pagePath);
  await page.pressKey(keys.Space);
  await sleep(5000);
  for (let i = 0; i < 3; i++) {
    await page.pressKey(keys.Right);
    await sleep(1800);
  }
  check(await page.waitForFrame(section4, 5) === 0, 'Right x3 shows section 4');
  for (let i = 0; i < 5; i++) {
    await page.pressKey(keys.Down);
    await sleep(200);
  }
  await sleep(500);
  await page.click('copy-link');
  const link = await page.evaluate(`document.getElementById('place-link').href`);
  const shown = await page.evaluate(`!document.getElementById('place-link').hidden`);
  const found = /#(v=1&a=([0-9a-f]{8})&s=4&l=6)$/.exec(link);
  check(found && shown, `"Copy link" shows a short link to section 4, line 6 (${link.split('#')[1]})`);
  if (!found) throw new Error('no link to go on with');
  const [, place, fingerprint] = found;
  // The native tool refuses a place on another article: the fingerprint is the same.
  const atPlace = nativeFrame(article, [`place ${place}`, 'at 16 png frame.png']);
  check(await page.waitForFrame(atPlace, 2) === 0, 'the native capture tool at that place shows the screen read');

  // Opened in a fresh tab: the same screen, on its own.
  const linked = await openPage(browser, link);
  await linked.pressKey(keys.Space);
  check(await linked.waitForFrame(atPlace, 15) === 0, 'a fresh tab opened on the link shows the native screen of the place');
  await linked.send('Page.navigate', { url: 'about:blank' });

  // The same link on a dropped article with one byte changed, and a link of a later format.
  const changed = Buffer.from(article.toString('latin1').replace('Hello again', 'Jello again'), 'latin1');
  const changedPath = path.join(work, 'changed.txt');
  fs.writeFileSync(changedPath, changed);
  const changedStart = nativeFrame(changed, ['at 8 png frame.png']);
  const issueStart = nativeFrame(article, ['at 8 png frame.png']);
  for (const [what, address, dropped, said, start] of [
    ['on an article with one byte changed', link, changedPath, /^The place was made on another article \(a=[0-9a-f]{8}; .*\): the issue starts from the beginning\.$/, changedStart],
    ['of a later format', `file://${pagePath}#v=2&a=${fingerprint}&s=4&l=6`, null, /^The place is of a later format \(v=2\).*: the issue starts from the beginning\.$/, issueStart]]) {
    const refused = await openPage(browser, address);
    if (dropped) {
      await refused.choose(dropped);
    } else {
      await refused.pressKey(keys.Space);
    }
    const status = await refused.status(said, 10);
    const refusedAddress = await refused.evaluate('location.href');
    check(said.test(status) && !refusedAddress.includes('#'), `a link ${what} is refused in one line ("${status}") and taken out of the address`);
    check(await refused.waitForFrame(start, 15) === 0, `and the issue opens at its start`);
    await refused.send('Page.navigate', { url: 'about:blank' });
  }

  // Esc, then Back: the screen before Esc; Back x3: three keys earlier.
  // The first tab is the reader's again: hidden behind the others, its
  // reading was paused.
  await page.send('Page.bringToFront');
  await sleep(300);
  await page.pressKey(keys.Esc);
  let ended = false;
  for (let i = 0; i < 150 && !ended; i++, await sleep(100)) ended = await page.evaluate(`!document.getElementById('again').hidden`);
  check(ended, 'Esc ends the issue');
  await page.click('back');
  check(await page.waitForFrame(atPlace, 10) === 0, 'Back after Esc shows the screen before Esc');
  for (let i = 0; i < 3; i++) {
    await sleep(1500);
    await page.click('back');
  }
  const threeEarlier = nativeFrame(article, [`place v=1&a=${fingerprint}&s=4&l=3`, 'at 16 png frame.png']);
  check(await page.waitForFrame(threeEarlier, 10) === 0, 'Back x3 shows the screen three keys earlier');
  await page.pressKey(keys.Down);
  await sleep(1500);
  check(/#v=1&a=[0-9a-f]{8}&r=[0-9a-z.~]+$/.test(await page.evaluate('location.href')), 'the address holds the reading in its exact form, after Back too');

  // Esc ends it; the page opened again (same profile) offers to carry on,
  // and lands on the screen before Esc, without the title; not choosing it
  // starts the issue from its beginning.
  const beforeEsc = nativeFrame(article, [`place v=1&a=${fingerprint}&s=4&l=4`, 'at 16 png frame.png']);
  check(await page.waitForFrame(beforeEsc, 3) === 0, 'Down after Back goes on from there');
  await page.pressKey(keys.Esc);
  ended = false;
  for (let i = 0; i < 150 && !ended; i++, await sleep(100)) ended = await page.evaluate(`!document.getElementById('again').hidden`);
  await page.send('Page.navigate', { url: 'about:blank' });
  const again = await openPage(browser, 'file://' + pagePath);
  check(await again.evaluate(`!document.getElementById('carry-on').hidden`), 'the page opened again offers to carry on');
  await again.click('carry-on');
  let sawTitle = false;
  for (const end = Date.now() + 15000; Date.now() < end; await sleep(100)) {
    sawTitle = sawTitle || /N {7}E {7}W/.test(await again.text('text'));
    if ((await again.evaluate(`(${compareInPage})(${JSON.stringify(beforeEsc)})`)).differing === 0) break;
  }
  check(await again.waitForFrame(beforeEsc, 1) === 0 && !sawTitle, 'carrying on lands on the screen before Esc, the title not shown again');
  await again.send('Page.navigate', { url: 'about:blank' });
  const fresh = await openPage(browser, 'file://' + pagePath);
  await fresh.pressKey(keys.Space);
  check(await fresh.waitForFrame(issueStart, 15) === 0, 'a start without "Carry on" reads the issue from its beginning');
});
