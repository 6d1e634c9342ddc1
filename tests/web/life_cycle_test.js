// The page's life cycle (src/frontends/web/page/life_cycle.js) under node:
// each event moves the stage as its table says, an event the stage does not
// take calls no hook, the program is asked for the run the stage stands for,
// and only the start starts the program.
// usage: node life_cycle_test.js LIFE_CYCLE_JS
'use strict';
const fs = require('fs');
const vm = require('vm');
const { checks } = require('./page_fixture');

const { check, finish } = checks();
const source = fs.readFileSync(process.argv[2], 'utf8');

// A fresh door, its module and its program stand-ins.
function door() {
  const context = { Module: {}, window: {}, mainStarted: 0, setTimeout: (fn) => fn() };
  context.callMain = () => { context.mainStarted++; };
  vm.createContext(context);
  vm.runInContext(`${source}\nthis.page = page;`, context);
  return context;
}

// From loading, the events in order: the stages passed and what the program
// is then asked for.
const cases = [
  ['the first start', ['ready', 'start', 'runStarted'], ['waiting', 'running', 'running'], [0, 0, 0]],
  ['a key before the module is ready starts nothing', ['start', 'ready'], ['loading', 'waiting'], [0, 0]],
  ['a new article while running', ['ready', 'start', 'restart', 'runStarted'], ['waiting', 'running', 'asked', 'running'], [0, 0, 1, 0]],
  ['the watched article changed', ['ready', 'start', 'readAgain', 'runStarted'], ['waiting', 'running', 'askedAtPlace', 'running'], [0, 0, 2, 0]],
  ['read again after the end', ['ready', 'start', 'ended', 'restart'], ['waiting', 'running', 'ended', 'asked'], [0, 0, 0, 1]],
  ['a new article after a change wins', ['ready', 'start', 'readAgain', 'restart'], ['waiting', 'running', 'askedAtPlace', 'asked'], [0, 0, 2, 1]],
  ['Back on the end screen', ['ready', 'start', 'ended', 'back', 'runStarted'], ['waiting', 'running', 'ended', 'askedBack', 'running'], [0, 0, 0, 3, 0]],
  ['Back again waits for the run asked for', ['ready', 'start', 'back', 'back', 'runStarted', 'back'], ['waiting', 'running', 'askedBack', 'askedBack', 'running', 'askedBack'], [0, 0, 3, 3, 0, 3]],
  ['a new article after Back wins', ['ready', 'start', 'back', 'restart'], ['waiting', 'running', 'askedBack', 'asked'], [0, 0, 3, 1]],
  ['a closed run ends without an end screen', ['ready', 'start', 'restart', 'ended'], ['waiting', 'running', 'asked', 'asked'], [0, 0, 1, 1]],
];
for (const [what, events, stages, asked] of cases) {
  const { page } = door();
  const passed = [], askedFor = [];
  for (const event of events) {
    page.fire(event);
    passed.push(page.stage);
    askedFor.push(page.runAsked());
  }
  check(JSON.stringify(passed) === JSON.stringify(stages) && JSON.stringify(askedFor) === JSON.stringify(asked),
    `${what}: ${passed.join(' → ')}, asked ${askedFor.join(' ')}`);
}

{
  const context = door();
  const { page } = context;
  const heard = [];
  page.on('ended', (line, from) => heard.push(`ended "${line}" from ${from}`));
  page.on('laidOut', (box) => heard.push(`laidOut ${box}`));
  page.fire('ended', 'too soon');
  page.fire('laidOut', 1);
  page.fire('ready');
  page.fire('start');
  page.fire('start');
  page.fire('ended', 'The issue has ended.');
  check(JSON.stringify(heard) === JSON.stringify(['laidOut 1', 'ended "The issue has ended." from running']),
    `hooks run only for events taken, and a room's own events always (${heard.join('; ')})`);
  check(context.mainStarted === 1, `the program is started once (${context.mainStarted})`);
}
finish();
