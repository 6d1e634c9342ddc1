// A small client of Chromium's DevTools protocol over a pipe
// (--remote-debugging-pipe: JSON messages ended by a NUL byte, commands on
// file descriptor 3, answers and events on 4). Used by the page's tests and
// its benchmark to drive Debian's headless Chromium.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

class Browser {
  // Starts headless Chromium with a profile in a temporary folder of its own.
  constructor(chromium, extraArgs = []) {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zuv-chromium-'));
    this.process = spawn(chromium, [
      '--headless=new', '--no-sandbox', '--no-first-run', '--no-default-browser-check',
      '--disable-gpu', '--remote-debugging-pipe', '--autoplay-policy=no-user-gesture-required',
      `--user-data-dir=${this.profile}`, ...extraArgs, 'about:blank',
    ], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
      // Its crash reports, caches, settings and the sound client's runtime
      // files go to the same folder, not the user's home or the temporary
      // folder.
      env: {
        ...process.env,
        HOME: this.profile,
        TMPDIR: this.profile,
        XDG_RUNTIME_DIR: this.profile,
        XDG_CONFIG_HOME: path.join(this.profile, 'config'),
        XDG_CACHE_HOME: path.join(this.profile, 'cache'),
      },
    });
    this.process.stderr.on('data', () => {});
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffered = Buffer.alloc(0);
    this.process.stdio[4].on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      let end;
      while ((end = buffered.indexOf(0)) >= 0) {
        const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
        buffered = buffered.subarray(end + 1);
        this.dispatch(message);
      }
    });
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.process.stdio[3].write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }

  onEvent(listener) { this.listeners.push(listener); }

  // A new tab, attached: its commands go through the returned page.
  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    return new Page(this, sessionId);
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 2000))]);
    } catch (error) {
      // Already gone.
    }
    const timer = setTimeout(() => this.process.kill('SIGKILL'), 3000);
    await this.exited;
    clearTimeout(timer);
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
  }
  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }
  onEvent(listener) {
    this.browser.onEvent((message) => { if (message.sessionId === this.sessionId) listener(message); });
  }
  // The value of a JavaScript expression in the page (promises awaited).
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (result.exceptionDetails) throw new Error(`in the page: ${result.exceptionDetails.exception?.description || result.exceptionDetails.text}`);
    return result.result.value;
  }
  // One key pressed and released, as a keyboard would send it.
  async pressKey({ key, code, keyCode, text, modifiers = 0 }) {
    const base = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, modifiers };
    await this.send('Input.dispatchKeyEvent', { type: text ? 'keyDown' : 'rawKeyDown', text, ...base });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = { Browser, sleep };
