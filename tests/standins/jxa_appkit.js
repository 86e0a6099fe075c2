// Runs a JavaScript-for-Automation dialog script under Node.js against a
// small stand-in of AppKit and of osascript's Objective-C bridge, for tests
// only. It plays the user and the window server: every AppKit message the
// script sends is logged, and a modal alert ends as the environment says.
//
//   node jxa_appkit.js SCRIPT_FILE ARG...
//
// Like osascript it calls the script's run() with the arguments and prints
// the result and a line break; an exception is printed on standard error,
// with exit status 1. When the script runs the application (the progress
// window), standard input is read in chunks, each handed to the observer of
// the background read, an empty one at the end, until the script terminates
// the application.
//
// As in the bridge, a message without arguments is sent by reading it as a
// property (`window.center`), one with arguments by calling it with the
// parts of its selector joined (`initWithContentRectStyleMaskBackingDefer`).
//
// Steered by:
//   JXA_APPKIT_LOG     file that gets one line per message sent, in order:
//                      RECEIVER.SELECTOR(ARGUMENTS as JSON); receivers are
//                      named by class, or by the message that gave them
//   JXA_APPKIT_PRESS   the button that ends a modal alert: "ok" (the first
//                      one, the default) or "cancel" (the one whose key
//                      equivalent is Escape)
//   JXA_APPKIT_TYPE    the text in the alert's text field when it ends
//   JXA_APPKIT_ROW     the table row chosen when it ends (-1: none)
'use strict';

const fs = require('fs');
const vm = require('vm');

const STATE = Symbol('state');

const entries = [];
process.on('exit', () => {
  const file = process.env.JXA_APPKIT_LOG;
  if (file) fs.appendFileSync(file, entries.map((e) => e.text + '\n').join(''));
});

function log(text) {
  const entry = { text };
  entries.push(entry);
  return entry;
}

function describe(value) {
  if (typeof value === 'function' && value[STATE]) return value[STATE].label;
  return value === undefined ? null : value;
}

function callText(label, name, args) {
  return `${label}.${name}(${args.map((a) => JSON.stringify(describe(a))).join(', ')})`;
}

// An Objective-C object of the stand-in. It accepts every message. Its
// `answers` name the messages it treats specially: a function without
// parameters answers a message without arguments, sent as a property read;
// a function with parameters answers a call; any other value is the answer
// itself. Other messages answer with a new object named after them.
// `state.value` is what ObjC.unwrap gives, `state.primitive` what the
// object is as a JavaScript number or text.
function objc(label, answers = {}, state = {}) {
  state.label = label;
  state.answers = answers;
  // Calling an object whose message was already sent by the read answers
  // the same object: `x.layout()` is `x.layout`.
  const proxy = new Proxy(function () {}, {
    apply: (_, __, args) => (args.length === 0 ? proxy : undefined),
    get(_, name) {
      if (name === STATE) return state;
      if (name === Symbol.toPrimitive) return () => state.primitive;
      if (typeof name === 'symbol') return undefined;
      if (name === 'isNil') return () => state.nil === true;
      return send(state, name);
    },
    set(_, name, value) {
      log(`${label}.${name}=${JSON.stringify(describe(value))}`);
      return true;
    },
  });
  return proxy;
}

function send(state, name) {
  const entry = log(`${state.label}.${name}`);
  const answer = state.answers[name];
  const handler = typeof answer === 'function' && !answer[STATE];
  if (handler && answer.length === 0) {
    const result = answer();
    return result === undefined ? objc(`${state.label}.${name}`) : result;
  }
  if (handler) {
    return (...args) => {
      entry.text = callText(state.label, name, args);
      return answer(...args);
    };
  }
  let result = answer;
  const call = (...args) => {
    entry.text = callText(state.label, name, args);
    return result !== undefined ? result : objc(`${state.label}.${name}`);
  };
  // Read as a property, the message answers with an object of its own.
  return new Proxy(call, {
    get(_, key) {
      if (result === undefined) result = objc(`${state.label}.${name}`);
      return result[key];
    },
  });
}

function number(value) {
  return objc('NSNumber', {}, { primitive: value });
}

function string(value) {
  return objc('NSString', {}, { value: String(value), primitive: String(value) });
}

function unwrap(value) {
  if (typeof value === 'function' && value[STATE]) return value[STATE].value;
  return value;
}

// --- the user and the window server ----------------------------------------

const press = process.env.JXA_APPKIT_PRESS || 'ok';
const typed = process.env.JXA_APPKIT_TYPE || '';
const chosenRow = Number(process.env.JXA_APPKIT_ROW || '-1');

function newAlert() {
  const buttons = [];
  let accessory = null;
  const window = objc('NSAlert.window');
  return objc('NSAlert', {
    window,
    addButtonWithTitle: (title) => {
      const button = objc(`NSButton(${JSON.stringify(title)})`, {
        setKeyEquivalent: (key) => {
          button[STATE].key = key;
        },
      });
      buttons.push(button);
      return button;
    },
    buttons: () => objc('NSAlert.buttons', { objectAtIndex: (i) => buttons[i] }),
    setAccessoryView: (view) => {
      accessory = view;
    },
    runModal: () => {
      log('-- modal');
      showRows(accessory);
      const index = press === 'cancel' ? buttons.findIndex((b) => b[STATE].key === '\x1b') : 0;
      if (index < 0) throw new Error('no button answers Escape');
      return number(1000 + index);  // NSAlertFirstButtonReturn + index
    },
  });
}

// Logs the rows that a table in the alert shows, as its data source gives
// them.
function showRows(view) {
  const table = view && view[STATE].documentView;
  if (!table) return;
  const source = table[STATE].dataSource;
  const count = Number(source[STATE].methods['numberOfRowsInTableView:'](table));
  for (let i = 0; i < count; ++i) {
    const value = source[STATE].methods['tableView:objectValueForTableColumn:row:'](table, null, i);
    log(`row ${i}: ${JSON.stringify(unwrap(value))}`);
  }
}

function newScrollView() {
  const view = objc('NSScrollView', {
    setDocumentView: (v) => {
      view[STATE].documentView = v;
    },
  });
  return view;
}

function newTableView() {
  const view = objc('NSTableView', {
    setDataSource: (source) => {
      view[STATE].dataSource = source;
    },
    selectedRow: () => number(chosenRow),
  });
  return view;
}

// --- the run loop of the progress window -------------------------------------

const observers = [];
let readPending = false;
let terminated = false;

function runLoop() {
  const buffer = Buffer.alloc(4096);
  while (readPending && !terminated) {
    readPending = false;
    let n;
    try {
      n = fs.readSync(0, buffer, 0, buffer.length, null);
    } catch (e) {
      if (e.code !== 'EAGAIN') throw e;
      readPending = true;
      continue;
    }
    const chunk = buffer.subarray(0, n).toString('utf8');
    const data = objc('NSData', { length: () => number(n) }, { value: chunk });
    const notification = objc('NSNotification', {
      userInfo: () => objc('NSNotification.userInfo', { objectForKey: (key) => data }),
    });
    for (const o of observers) o.observer[STATE].methods[o.selector](notification);
  }
}

// --- the bridge ----------------------------------------------------------------

const app = objc('NSApp', {
  run: () => {
    runLoop();
  },
  terminate: () => {
    terminated = true;
  },
  respondsToSelector: (selector) => selector === 'activate',
});

const instances = {
  NSAlert: newAlert,
  NSScrollView: newScrollView,
  NSTableView: newTableView,
  NSSecureTextField: () => objc('NSSecureTextField', { stringValue: () => string(typed) }),
  NSImage: () =>
    objc('NSImage', {
      initWithContentsOfFile: (path) => objc('NSImage', {}, { nil: !fs.existsSync(path) }),
    }),
  NSString: () => objc('NSString', { initWithDataEncoding: (data) => string(unwrap(data)) }),
};

// Every init... message answers with the receiver itself, unless the class
// answers it otherwise.
function allocated(name) {
  const make = instances[name] || (() => objc(name));
  const object = make();
  return new Proxy(object, {
    get(target, key) {
      if (typeof key === 'string' && key.startsWith('init') && !target[STATE].answers[key]) {
        const entry = log(`${name}.${key}`);
        const call = (...args) => {
          entry.text = callText(name, key, args);
          return object;
        };
        return new Proxy(call, { get: (_, k) => object[k] });
      }
      return target[key];
    },
  });
}

const classes = {};

function classObject(name) {
  if (!classes[name]) {
    classes[name] = objc(name, {
      alloc: () => allocated(name),
      new: () => allocated(name),
      sharedApplication: () => app,
      fileHandleWithStandardInput: () =>
        objc('NSFileHandle', {
          readInBackgroundAndNotify: () => {
            readPending = true;
          },
        }),
      defaultCenter: () =>
        objc('NSNotificationCenter', {
          addObserverSelectorNameObject: (observer, selector) => {
            observers.push({ observer, selector });
          },
        }),
    });
  }
  return classes[name];
}

const $ = new Proxy((value) => string(value), {
  get(_, name) {
    if (typeof name === 'symbol') return undefined;
    if (name === 'NSMakeRect') return (x, y, w, h) => ({ x, y, w, h });
    // Constants (notification names, dictionary keys, encodings) by name.
    if (/^NS\w+(Notification|DataItem|StringEncoding)$/.test(name)) return name;
    return classObject(name);
  },
});

const ObjC = {
  import() {},
  unwrap,
  registerSubclass(definition) {
    const methods = {};
    for (const [selector, method] of Object.entries(definition.methods)) {
      if (!Array.isArray(method.types) || method.types.length !== 2) throw new Error(`${selector}: no types`);
      const parameters = selector.split(':').length - 1;
      if (method.types[1].length !== parameters) throw new Error(`${selector}: ${parameters} parameters`);
      methods[selector] = method.implementation;
    }
    instances[definition.name] = () => objc(definition.name, {}, { methods });
  },
};

function main() {
  const [scriptFile, ...args] = process.argv.slice(2);
  const context = vm.createContext({ $, ObjC });
  let result;
  try {
    vm.runInContext(fs.readFileSync(scriptFile, 'utf8'), context, { filename: scriptFile });
    result = context.run(args);
  } catch (e) {
    process.stderr.write(`execution error: ${e && e.stack}\n`);
    process.exit(1);
  }
  if (result !== undefined) process.stdout.write(String(result) + '\n');
}

main();
