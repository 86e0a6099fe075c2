// Runs a JavaScript-for-Automation dialog script under Node.js against a
// stand-in of AppKit and of osascript's Objective-C bridge, for tests only.
// Written from Apple's public documentation (the JavaScript for Automation
// release notes, the AppKit reference). It plays the bridge, AppKit, the
// window server and the user: every AppKit message the script sends is
// logged, and a modal alert ends as the environment says.
//
//   node jxa_appkit.js SCRIPT_FILE ARG...
//
// Like osascript it calls the script's run() with the arguments and prints
// the result and a line break. An exception ends it with status 1 and, as
// osascript's last line on standard error, "execution error: NAME: MESSAGE
// (-2700)". When the script runs the application (the progress window),
// standard input is read in chunks, each handed to the observer of the
// background read, an empty one at the end, until the script terminates the
// application.
//
// It is as strict as the bridge, and stricter where the bridge would only
// fail later or by luck:
// - Only the classes and selectors of its table below exist; any other name
//   throws. A selector's JavaScript name joins its parts ("initWithContent
//   Rect:styleMask:" is initWithContentRectStyleMask) and it takes as many
//   arguments as the selector has colons; a call with another number throws.
// - A selector without arguments is sent by reading it (`window.center`);
//   what the read answers is no function, so calling it (`window.center()`)
//   throws.
// - $() is nil (isNil() is true). A JavaScript null arrives as an NSNull
//   object, which answers nothing but NSObject's messages: passing it where
//   AppKit uses the object throws (-[NSNull setTableView:] for a table's
//   header view, say). Only a sender argument, which the receiver merely
//   passes on, may be null.
// - ObjC.registerSubclass accepts only the bridge's type names (the C type
//   names, id, Class, SEL), one per colon of the selector, and a method that
//   AppKit calls must be declared as AppKit calls it (NSInteger is 'long').
// - A table's data source and a notification observer are held weakly, as
//   AppKit holds them: when AppKit needs one that no global variable of the
//   script holds, it has been released, and that throws.
// - The window server plays macOS 14 and later: the script's process starts
//   inactive (Finder, the browser or Terminal is in front); activate is a
//   request nobody yields to and is refused. activateIgnoringOtherApps(true)
//   makes it the active application, as others have seen it do on 14 and
//   15, or, with JXA_APPKIT_ACTIVATION=refused, is refused as well, as Apple
//   documents it. An activation takes effect only once AppKit has handled
//   the window server's answer, an AppKit-defined event: isActive and
//   isKeyWindow are false until the script has dequeued and sent that event
//   (or the alert's modal loop has). A window is key only while its process
//   is active. A modal alert logs whether its process is active and the
//   alert its key window. Keys (Return, Escape, typing) reach the alert only
//   then; otherwise they go to another application and the alert stays
//   open, which throws, unless the alert's informative text says what
//   JXA_APPKIT_CLICK_WHEN_TOLD holds: the user then clicks the alert first,
//   which activates the process and makes the alert key without changing
//   its first responder.
//
// Steered by:
//   JXA_APPKIT_LOG     file that gets one line per message sent, in order:
//                      RECEIVER.SELECTOR(ARGUMENTS as JSON); receivers are
//                      named by class, or by the message that gave them.
//                      A modal alert logs "-- modal (active application:
//                      yes|no, key window: the alert|another)" and then the
//                      rows of its table, "row N: JSON"
//   JXA_APPKIT_PRESS   how the user ends a modal alert: "ok" (presses
//                      Return: the default button), "cancel" (presses
//                      Escape: the button whose key equivalent it is) or
//                      "double-click" (on the row JXA_APPKIT_ROW)
//   JXA_APPKIT_TYPE    the text the user types before that
//   JXA_APPKIT_ROW     the table row the user clicks before that (-1: none)
//   JXA_APPKIT_REGISTER_FAILS=1   ObjC.registerSubclass fails, as the
//                      bridge has been seen to on some systems
//   JXA_APPKIT_ACTIVATION   "ignoring-other-apps" (the default):
//                      activateIgnoringOtherApps(true) activates the process;
//                      "refused": nothing activates it but the user's click
//   JXA_APPKIT_CLICK_WHEN_TOLD   a sentence that, found in an alert's
//                      informative text, makes the user click the alert
//                      before using the keyboard
'use strict';

const fs = require('fs');
const vm = require('vm');

const STATE = Symbol('state');

const logFd = process.env.JXA_APPKIT_LOG ? fs.openSync(process.env.JXA_APPKIT_LOG, 'a') : null;
// Written at once, so that a run ended by SIGTERM leaves its log behind.
function log(line) {
  if (logFd !== null) fs.writeSync(logFd, line + '\n');
}

// --- AppKit as the scripts use it ----------------------------------------------
//
// Per class: its superclass, its class methods and its instance methods,
// each an Objective-C selector with its signature: the return type, then
// one type per argument:
//   'v' nothing              'q' an integer (NSInteger, NSUInteger, ...)
//   'B' a BOOL                'd' a floating-point number (CGFloat)
//   ':' a selector (a JavaScript string)
//   'R' an NSRect ($.NSMakeRect)
//   'S' a string (a JavaScript string or an NSString; never nil or NSNull)
//   '@' an object the receiver uses: nil may do, an NSNull does not
//   's' a sender, which the receiver only passes on: anything does
//   'self' (return) the receiver; 'new' (return) a new instance of the class;
//   'id' (return) whatever the method answers; a class name (return) an
//   object of that class

const CLASSES = {
  NSObject: {
    classMethods: { alloc: ['new'], new: ['new'], 'respondsToSelector:': ['B', ':'] },
    methods: { init: ['self'], 'respondsToSelector:': ['B', ':'] },
  },
  NSResponder: { super: 'NSObject' },
  NSApplication: {
    super: 'NSResponder',
    classMethods: { sharedApplication: ['NSApplication'] },
    methods: {
      'setActivationPolicy:': ['B', 'q'],
      'setMainMenu:': ['v', '@'],
      'setApplicationIconImage:': ['v', '@'],
      activate: ['v'],
      'activateIgnoringOtherApps:': ['v', 'B'],
      isActive: ['B'],
      'nextEventMatchingMask:untilDate:inMode:dequeue:': ['id', 'q', '@', 'S', 'B'],
      'sendEvent:': ['v', '@'],
      run: ['v'],
      'terminate:': ['v', 's'],
    },
  },
  NSMenu: { super: 'NSObject', methods: { 'initWithTitle:': ['self', 'S'], 'addItem:': ['v', '@'] } },
  NSMenuItem: {
    super: 'NSObject',
    classMethods: { separatorItem: ['NSMenuItem'] },
    methods: { 'initWithTitle:action:keyEquivalent:': ['self', 'S', ':', 'S'], 'setSubmenu:': ['v', '@'] },
  },
  NSImage: {
    super: 'NSObject',
    classMethods: { 'imageNamed:': ['id', 'S'], 'imageWithSystemSymbolName:accessibilityDescription:': ['id', 'S', '@'] },
    methods: { 'initWithContentsOfFile:': ['self', 'S'], 'imageWithSymbolConfiguration:': ['id', '@'] },
  },
  NSImageSymbolConfiguration: {
    super: 'NSObject',
    classMethods: {
      'configurationWithPointSize:weight:': ['id', 'd', 'd'],
      'configurationWithHierarchicalColor:': ['id', '@'],
    },
    methods: { 'configurationByApplyingConfiguration:': ['id', '@'] },
  },
  NSColor: { super: 'NSObject', classMethods: { systemRedColor: ['NSColor'] } },
  NSDate: { super: 'NSObject', classMethods: { 'dateWithTimeIntervalSinceNow:': ['NSDate', 'd'] } },
  NSEvent: { super: 'NSObject' },
  NSAlert: {
    super: 'NSObject',
    methods: {
      'setMessageText:': ['v', 'S'],
      'setInformativeText:': ['v', 'S'],
      'setIcon:': ['v', '@'],
      'addButtonWithTitle:': ['NSButton', 'S'],
      'setAccessoryView:': ['v', '@'],
      buttons: ['NSArray'],
      window: ['NSPanel'],
      layout: ['v'],
      runModal: ['q'],
    },
  },
  NSArray: { super: 'NSObject', methods: { count: ['q'], 'objectAtIndex:': ['id', 'q'] } },
  NSView: {
    super: 'NSResponder',
    methods: { 'initWithFrame:': ['self', 'R'], 'setFrame:': ['v', 'R'], 'addSubview:': ['v', '@'] },
  },
  NSControl: {
    super: 'NSView',
    methods: { stringValue: ['NSString'], 'setStringValue:': ['v', 'S'], 'setTarget:': ['v', '@'] },
  },
  NSButton: { super: 'NSControl', methods: { 'setKeyEquivalent:': ['v', 'S'], 'performClick:': ['v', 's'] } },
  NSTextField: { super: 'NSControl', classMethods: { 'wrappingLabelWithString:': ['NSTextField', 'S'] } },
  NSSecureTextField: { super: 'NSTextField' },
  NSTableColumn: {
    super: 'NSObject',
    methods: { 'initWithIdentifier:': ['self', 'S'], 'setWidth:': ['v', 'd'], 'setEditable:': ['v', 'B'] },
  },
  NSTableHeaderView: { super: 'NSView', methods: { 'setTableView:': ['v', '@'] } },
  NSTableView: {
    super: 'NSControl',
    methods: {
      'addTableColumn:': ['v', '@'],
      'setHeaderView:': ['v', '@'],
      'setAllowsEmptySelection:': ['v', 'B'],
      'setAllowsMultipleSelection:': ['v', 'B'],
      'setDataSource:': ['v', '@'],
      'setDoubleAction:': ['v', ':'],
      reloadData: ['v'],
      'deselectAll:': ['v', 's'],
      'selectRowIndexes:byExtendingSelection:': ['v', '@', 'B'],
      selectedRow: ['q'],
    },
  },
  NSIndexSet: { super: 'NSObject', classMethods: { 'indexSetWithIndex:': ['NSIndexSet', 'q'] } },
  NSScrollView: {
    super: 'NSView',
    methods: { 'setHasVerticalScroller:': ['v', 'B'], 'setBorderType:': ['v', 'q'], 'setDocumentView:': ['v', '@'] },
  },
  NSWindow: {
    super: 'NSResponder',
    methods: {
      'initWithContentRect:styleMask:backing:defer:': ['self', 'R', 'q', 'q', 'B'],
      'setTitle:': ['v', 'S'],
      'setHidesOnDeactivate:': ['v', 'B'],
      'setLevel:': ['v', 'q'],
      'setReleasedWhenClosed:': ['v', 'B'],
      'setInitialFirstResponder:': ['v', '@'],
      'makeFirstResponder:': ['B', '@'],
      'makeKeyAndOrderFront:': ['v', 's'],
      orderFrontRegardless: ['v'],
      isKeyWindow: ['B'],
      center: ['v'],
      contentView: ['NSView'],
    },
  },
  NSPanel: { super: 'NSWindow', methods: { 'setBecomesKeyOnlyIfNeeded:': ['v', 'B'] } },
  NSProgressIndicator: {
    super: 'NSView',
    methods: { 'setStyle:': ['v', 'q'], 'setIndeterminate:': ['v', 'B'], 'startAnimation:': ['v', 's'] },
  },
  NSFileHandle: {
    super: 'NSObject',
    classMethods: { fileHandleWithStandardInput: ['NSFileHandle'] },
    methods: { readDataToEndOfFile: ['NSData'], readInBackgroundAndNotify: ['v'] },
  },
  NSData: { super: 'NSObject', methods: { length: ['q'] } },
  NSString: { super: 'NSObject', methods: { 'initWithData:encoding:': ['self', '@', 'q'] } },
  NSNumber: { super: 'NSObject' },
  NSNotificationCenter: {
    super: 'NSObject',
    classMethods: { defaultCenter: ['NSNotificationCenter'] },
    methods: { 'addObserver:selector:name:object:': ['v', '@', ':', 'S', '@'] },
  },
  NSNotification: { super: 'NSObject', methods: { userInfo: ['NSDictionary'] } },
  NSDictionary: { super: 'NSObject', methods: { 'objectForKey:': ['id', '@'] } },
  NSNull: { super: 'NSObject', classMethods: { null: ['NSNull'] } },
};

// What AppKit sends to the object argument of these messages.
const USES = { 'setHeaderView:': 'setTableView:', 'setAccessoryView:': 'frame', 'setMainMenu:': 'itemArray' };

// The methods AppKit calls on the script's own objects, as AppKit declares
// them: [return type, [argument types]] in the bridge's type names.
const CALLED_BY_APPKIT = {
  'numberOfRowsInTableView:': ['long', ['id']],
  'tableView:objectValueForTableColumn:row:': ['id', ['id', 'id', 'long']],
};
const PROTOCOLS = {
  NSTableViewDataSource: ['numberOfRowsInTableView:', 'tableView:objectValueForTableColumn:row:'],
};

// The type names ObjC.registerSubclass takes, and their codes above.
const BRIDGE_TYPES = {
  void: 'v', bool: 'B', char: 'q', short: 'q', int: 'q', long: 'q', 'long long': 'q',
  'unsigned char': 'q', 'unsigned short': 'q', 'unsigned int': 'q', 'unsigned long': 'q',
  'unsigned long long': 'q', float: 'd', double: 'd', id: '@', Class: '@', SEL: ':',
};

// Constants of the frameworks the scripts read through $.
const CONSTANTS = {
  NSUTF8StringEncoding: 4,
  NSImageNameCaution: 'NSCaution',
  NSDefaultRunLoopMode: 'kCFRunLoopDefaultMode',
  NSFileHandleNotificationDataItem: 'NSFileHandleNotificationDataItem',
  NSFileHandleReadCompletionNotification: 'NSFileHandleReadCompletionNotification',
};

function colons(selector) {
  return (selector.match(/:/g) || []).length;
}

function jsName(selector) {
  const [first, ...rest] = selector.split(':');
  return first + rest.map((p) => (p ? p[0].toUpperCase() + p.slice(1) : '')).join('');
}

// The method of class `cls` (or a superclass) named `name` in JavaScript
// (or, `bySelector`, by its selector), on the class side or the instance
// side: {selector, signature, owner}, and for a method of the script's own
// class its `implementation` and `declared` types.
function findMethod(cls, name, classSide, bySelector = false) {
  for (let c = cls; c; c = CLASSES[c].super) {
    const table = (classSide ? CLASSES[c].classMethods : CLASSES[c].methods) || {};
    for (const [selector, signature] of Object.entries(table)) {
      if ((bySelector ? selector : jsName(selector)) !== name) continue;
      const own = !classSide && CLASSES[c].implementations ? CLASSES[c].implementations[selector] : undefined;
      return Object.assign({ selector, signature, owner: c }, own);
    }
  }
  return null;
}

function isKindOf(object, cls) {
  if (!isObject(object)) return false;
  for (let c = S(object).cls; c; c = CLASSES[c].super) if (c === cls) return true;
  return false;
}

// --- objects ------------------------------------------------------------------

function S(object) {
  return object[STATE];
}

function isObject(value) {
  return value !== null && typeof value === 'object' && value[STATE] !== undefined;
}

// An Objective-C object (or class, with `classSide`) of the stand-in: a
// JavaScript object whose properties are its messages.
function makeObject(cls, label, fields = {}, classSide = false) {
  const state = Object.assign({ cls, label, classSide }, fields);
  const proxy = new Proxy(
    {},
    {
      get(_, key) {
        if (key === STATE) return state;
        if (typeof key === 'symbol') {
          return key === Symbol.toPrimitive && state.primitive !== undefined ? () => state.primitive : undefined;
        }
        if (key === 'isNil') return () => state.nil === true;
        if (key === 'js') return unwrap(proxy);
        if (key === 'toString') return () => String(state.primitive !== undefined ? state.primitive : state.label);
        if (state.nil) throw new TypeError(`${key} sent to nil: check isNil() first`);
        const method = findMethod(cls, key, classSide);
        if (!method) {
          throw new TypeError(`${label}: ${classSide ? 'the class ' : ''}${cls} has no method ${key} in the stand-in's table`);
        }
        const argc = colons(method.selector);
        if (argc === 0) return send(proxy, method, []);
        return (...args) => {
          if (args.length !== argc) {
            throw new TypeError(`${classSide ? '+' : '-'}[${cls} ${method.selector}] takes ${argc} argument(s), not ${args.length}`);
          }
          return send(proxy, method, args);
        };
      },
      set(_, key, value) {
        const setter = typeof key === 'string' && findMethod(cls, 'set' + key[0].toUpperCase() + key.slice(1), classSide);
        if (!setter || colons(setter.selector) !== 1) throw new TypeError(`${label}: no property ${String(key)} to set`);
        send(proxy, setter, [value]);
        return true;
      },
    },
  );
  return proxy;
}

const NIL = makeObject('NSObject', 'nil', { nil: true });
const NSNULL = makeObject('NSNull', 'NSNull');

function nsString(text, label = 'NSString') {
  return makeObject('NSString', label, { value: text, primitive: text });
}

function unwrap(value) {
  if (!isObject(value)) return value;
  if (S(value).nil) return undefined;
  return S(value).value;
}

function describe(value) {
  if (isObject(value)) return S(value).nil ? null : S(value).label;
  return value === undefined ? null : value;
}

function stringOf(value, where) {
  if (typeof value === 'string') return value;
  if (isObject(value) && isKindOf(value, 'NSString') && !S(value).nil) return S(value).value;
  if (value === NSNULL) throw new TypeError(`-[NSNull length]: unrecognized selector sent to instance (${where} takes a string; nil is $())`);
  throw new TypeError(`${where} takes a string, not ${JSON.stringify(describe(value))}`);
}

// The bridge's conversion of one argument, checked against its type.
function argument(value, type, where, uses) {
  if (value === null) value = NSNULL;  // the bridge's NSNull for a JavaScript null
  if (value === undefined) throw new TypeError(`${where}: an argument is undefined`);
  switch (type) {
    case 's':
      return value;
    case '@':
      if (value === NSNULL) {
        throw new TypeError(
          `-[NSNull ${uses || 'the messages AppKit sends it'}]: unrecognized selector sent to instance ` +
            `(null given to ${where} arrives as NSNull; nil is $())`,
        );
      }
      return value;
    case 'S':
      stringOf(value, where);
      return value;
    case 'q':
      if (!Number.isInteger(value)) throw new TypeError(`${where} takes an integer, not ${JSON.stringify(describe(value))}`);
      return value;
    case 'd':
      if (typeof value !== 'number') throw new TypeError(`${where} takes a number, not ${JSON.stringify(describe(value))}`);
      return value;
    case 'B':
      if (typeof value !== 'boolean') throw new TypeError(`${where} takes a boolean, not ${JSON.stringify(describe(value))}`);
      return value;
    case ':':
      if (typeof value !== 'string' || !/^[A-Za-z_][A-Za-z0-9_:]*$/.test(value)) {
        throw new TypeError(`${where} takes a selector name, not ${JSON.stringify(describe(value))}`);
      }
      return value;
    case 'R':
      if (isObject(value) || typeof value !== 'object' || !['x', 'y', 'w', 'h'].every((k) => typeof value[k] === 'number')) {
        throw new TypeError(`${where} takes an NSRect ($.NSMakeRect)`);
      }
      return value;
  }
  throw new Error(`stand-in: unknown argument type ${type}`);
}

// Sends a message the script wrote, logging it.
function send(receiver, method, args) {
  const state = S(receiver);
  const where = `${state.classSide ? '+' : '-'}[${state.cls} ${method.selector}]`;
  const [result, ...types] = method.signature;
  const values = args.map((a, i) => argument(a, types[i], where, USES[method.selector]));
  const name = jsName(method.selector);
  log(args.length === 0 ? `${state.label}.${name}` : `${state.label}.${name}(${values.map((v) => JSON.stringify(describe(v))).join(', ')})`);
  return perform(receiver, method, values, result, `${state.label}.${name}`);
}

// Sends a message AppKit itself sends (not logged): the receiver must answer
// it; nil answers nothing.
function message(receiver, selector, ...args) {
  if (S(receiver).nil) return undefined;
  const method = findMethod(S(receiver).cls, selector, S(receiver).classSide, true);
  if (!method) throw new TypeError(`-[${S(receiver).cls} ${selector}]: unrecognized selector sent to instance`);
  return perform(receiver, method, args, method.signature[0], `${S(receiver).label}.${jsName(selector)}`);
}

function perform(receiver, method, values, result, label) {
  const state = S(receiver);
  const key = `${state.classSide ? '+' : ''}${method.owner} ${method.selector}`;
  let answer;
  if (method.implementation) {
    answer = method.implementation.apply(receiver, values);
  } else if (BEHAVIOUR[key]) {
    answer = BEHAVIOUR[key](receiver, ...values);
  }
  if (answer !== undefined) return answer;
  switch (result) {
    case 'v':
      return undefined;
    case 'self':
      return receiver;
    case 'new':
      return makeObject(state.cls, state.cls, {});
    case 'q':
    case 'd':
      return 0;
    case 'B':
      return true;
    case 'id':
      throw new Error(`stand-in: nothing answers ${key}`);
  }
  return makeObject(result, label, {});
}

// --- the window server and the user ------------------------------------------------

const press = process.env.JXA_APPKIT_PRESS || 'ok';
const typed = process.env.JXA_APPKIT_TYPE || '';
const clickedRow = Number(process.env.JXA_APPKIT_ROW || '-1');
const activation = process.env.JXA_APPKIT_ACTIVATION || 'ignoring-other-apps';
if (!['ignoring-other-apps', 'refused'].includes(activation)) throw new Error(`JXA_APPKIT_ACTIVATION=${activation}?`);
const clickWhenTold = process.env.JXA_APPKIT_CLICK_WHEN_TOLD || '';

// The AppKit-defined events the window server has sent and AppKit has not
// yet handled, and the masks that select them.
const APPKIT_DEFINED_MASK = 1 << 13;  // NSEventMaskAppKitDefined
const KEY_MASKS = (1 << 10) | (1 << 11) | (1 << 12);  // key down, key up, modifier flags

const world = {
  active: false,  // the script's process is the active application
  activationPending: false,  // granted by the window server, not yet handled by AppKit
  keyWindow: null,  // the process's key window (key in fact only while it is active)
  modal: null,  // {alert, result} while an alert runs
  readPending: false,
  observers: [],
  app: null,
};

let context = null;

// Whether a global variable of the script holds `object`, directly or in an
// array: what keeps an object that AppKit holds only weakly alive.
function heldByGlobal(object) {
  return Object.values(context).some((v) => v === object || (Array.isArray(v) && v.includes(object)));
}

// Calls a method the script implemented, as AppKit calls it.
function callScript(object, selector, args) {
  if (!isObject(object) || S(object).nil) throw new Error(`no object to call ${selector} on`);
  const method = findMethod(S(object).cls, selector, false, true);
  if (!method || !method.implementation) throw new TypeError(`-[${S(object).cls} ${selector}]: unrecognized selector sent to instance`);
  return method.implementation.apply(object, args);
}

function tableIn(view) {
  if (!view || S(view).nil) return null;
  if (isKindOf(view, 'NSTableView')) return view;
  return isKindOf(view, 'NSScrollView') ? tableIn(S(view).documentView) : null;
}

// What the table shows: the rows its data source gives.
function showRows(table) {
  const t = S(table);
  const source = t.dataSource;
  if (!source || S(source).nil) throw new Error('the table has no data source');
  if (!heldByGlobal(source)) {
    throw new Error('the table data source was released: NSTableView holds it weakly, and no global variable of the script holds it');
  }
  const count = callScript(source, 'numberOfRowsInTableView:', [table]);
  if (!Number.isInteger(count) || count < 0) throw new TypeError(`numberOfRowsInTableView: answered ${count}`);
  for (let row = 0; row < count; ++row) {
    const value = callScript(source, 'tableView:objectValueForTableColumn:row:', [table, t.columns[0], row]);
    log(`row ${row}: ${JSON.stringify(typeof value === 'string' ? value : unwrap(value))}`);
  }
  t.rows = count;
  if (t.selection >= count) throw new Error(`row ${t.selection} is selected in a table of ${count} rows`);
}

function runModal(alert) {
  const a = S(alert);
  const window = BEHAVIOUR['NSAlert window'](alert);
  // The modal loop handles what the window server has sent meanwhile.
  if (world.activationPending) {
    world.activationPending = false;
    world.active = true;
  }
  let keyboard = world.active && world.keyWindow === window;
  log(`-- modal (active application: ${world.active ? 'yes' : 'no'}, key window: ${world.keyWindow === window ? 'the alert' : 'another'})`);
  if (!keyboard && clickWhenTold !== '' && (a.informative || '').includes(clickWhenTold)) {
    // The user does as the alert says: a click on it activates the process
    // and makes the alert key; its first responder stays as it was.
    log('-- the user clicks the alert, as it asks');
    world.active = true;
    world.keyWindow = window;
    keyboard = true;
  }
  const table = tableIn(a.accessory);
  if (table) showRows(table);
  world.modal = { alert, result: null };

  if (clickedRow >= 0) {
    if (!table || clickedRow >= S(table).rows) throw new Error(`the user cannot click row ${clickedRow}`);
    S(table).selection = clickedRow;
  }
  if (press === 'double-click') {
    if (!table || clickedRow < 0) throw new Error('the user cannot double-click: no row to click');
    const t = S(table);
    if (t.columns.some((c) => S(c).editable !== false)) {
      throw new Error(`the double click began editing row ${clickedRow} (its column is editable) instead of choosing it`);
    }
    if (!t.target || !t.doubleAction) throw new Error('the double click did nothing: the table has no target or no double action');
    message(t.target, t.doubleAction, table);
  } else {
    if (typed !== '') {
      const responder = S(window).firstResponder || S(window).initialFirstResponder;
      if (!keyboard) {
        log('-- the typed text went to another application');
      } else if (responder && isKindOf(responder, 'NSTextField')) {
        S(responder).value = typed;
      } else {
        log('-- the typed text went to no text field');
      }
    }
    const key = press === 'cancel' ? '\x1b' : '\r';
    const keyName = press === 'cancel' ? 'Escape' : 'Return';
    if (!keyboard) {
      throw new Error(`${keyName} went to another application: the alert's process is not active with the alert as its key window`);
    }
    const button = a.buttons.find((b) => S(b).key === key);
    if (!button) throw new Error(`no button of the alert answers ${keyName}`);
    message(button, 'performClick:', NIL);
  }
  const result = world.modal.result;
  world.modal = null;
  if (result === null) throw new Error('the alert is still open');
  return result;
}

// The run loop of the progress window: reads standard input whenever a
// background read is pending and hands each chunk to the observers.
function runLoop() {
  const buffer = Buffer.alloc(4096);
  while (world.readPending) {
    world.readPending = false;
    let n;
    for (;;) {
      try {
        n = fs.readSync(0, buffer, 0, buffer.length, null);
        break;
      } catch (e) {
        if (e.code !== 'EAGAIN') throw e;
      }
    }
    const data = makeObject('NSData', 'NSData', { bytes: Buffer.from(buffer.subarray(0, n)) });
    const notification = makeObject('NSNotification', 'NSNotification', { userInfo: { NSFileHandleNotificationDataItem: data } });
    for (const o of world.observers) {
      if (!heldByGlobal(o.observer)) {
        throw new Error('the observer was released: the notification center holds it weakly, and no global variable of the script holds it');
      }
      callScript(o.observer, o.selector, [notification]);
    }
  }
  throw new Error('the application runs on with nothing left to wait for');
}

const BEHAVIOUR = {
  'NSObject respondsToSelector:': (self, selector) => findMethod(S(self).cls, selector, false, true) !== null,
  '+NSObject respondsToSelector:': (self, selector) => findMethod(S(self).cls, selector, true, true) !== null,
  '+NSApplication sharedApplication': () => {
    if (!world.app) world.app = makeObject('NSApplication', 'NSApp');
    return world.app;
  },
  'NSApplication activate': () => {},  // a request; nothing yields to the script's process
  'NSApplication activateIgnoringOtherApps:': (self, flag) => {
    if (flag && activation !== 'refused' && !world.active) world.activationPending = true;
  },
  'NSApplication isActive': () => world.active,
  'NSApplication nextEventMatchingMask:untilDate:inMode:dequeue:': (self, mask, date, mode, dequeue) => {
    if (!isKindOf(date, 'NSDate')) throw new TypeError('nextEventMatchingMask:untilDate:inMode:dequeue: takes an NSDate');
    if (mask & KEY_MASKS) {
      throw new Error('the mask takes the user\'s keys: keys pressed before the alert runs would be lost to it');
    }
    if (!world.activationPending || !(mask & APPKIT_DEFINED_MASK)) return NIL;  // nothing came until the date
    if (dequeue) world.activationPending = false;
    return makeObject('NSEvent', 'NSEvent(application activated)', { activation: true });
  },
  'NSApplication sendEvent:': (self, event) => {
    if (!isKindOf(event, 'NSEvent')) throw new TypeError('sendEvent: takes an NSEvent');
    if (S(event).activation) world.active = true;
  },
  'NSApplication run': () => runLoop(),
  'NSApplication terminate:': () => process.exit(0),
  'NSImage initWithContentsOfFile:': (self, path) => (fs.existsSync(stringOf(path, 'initWithContentsOfFile:')) ? self : NIL),
  // AppKit's named images, of which the scripts use one; nil for any other name.
  '+NSImage imageNamed:': (self, name) => {
    const text = stringOf(name, 'imageNamed:');
    return text === CONSTANTS.NSImageNameCaution ? makeObject('NSImage', `NSImage(${text})`) : NIL;
  },
  // The system's symbols, of which the scripts use one; nil for any other name.
  '+NSImage imageWithSystemSymbolName:accessibilityDescription:': (self, name, description) => {
    const text = stringOf(name, 'imageWithSystemSymbolName:accessibilityDescription:');
    if (!(isObject(description) && S(description).nil)) stringOf(description, 'imageWithSystemSymbolName:accessibilityDescription:');
    return text === 'xmark.octagon.fill' ? makeObject('NSImage', `NSImage(${text})`, { symbol: text }) : NIL;
  },
  'NSImage imageWithSymbolConfiguration:': (self, configuration) => {
    if (!isKindOf(configuration, 'NSImageSymbolConfiguration')) {
      throw new TypeError('imageWithSymbolConfiguration: takes an NSImageSymbolConfiguration');
    }
    if (!S(self).symbol) return NIL;  // only a symbol image takes a symbol configuration
    const c = S(configuration).settings;
    return makeObject('NSImage', `NSImage(${S(self).symbol}, ${JSON.stringify(c)})`, { symbol: S(self).symbol, settings: c });
  },
  '+NSImageSymbolConfiguration configurationWithPointSize:weight:': (self, pointSize, weight) =>
    makeObject('NSImageSymbolConfiguration', 'NSImageSymbolConfiguration', { settings: { pointSize, weight } }),
  '+NSImageSymbolConfiguration configurationWithHierarchicalColor:': (self, color) => {
    if (!isKindOf(color, 'NSColor')) throw new TypeError('configurationWithHierarchicalColor: takes an NSColor');
    return makeObject('NSImageSymbolConfiguration', 'NSImageSymbolConfiguration', { settings: { hierarchicalColor: S(color).name } });
  },
  'NSImageSymbolConfiguration configurationByApplyingConfiguration:': (self, other) => {
    if (!isKindOf(other, 'NSImageSymbolConfiguration')) {
      throw new TypeError('configurationByApplyingConfiguration: takes an NSImageSymbolConfiguration');
    }
    const settings = Object.assign({}, S(self).settings, S(other).settings);
    return makeObject('NSImageSymbolConfiguration', 'NSImageSymbolConfiguration', { settings });
  },
  '+NSColor systemRedColor': () => makeObject('NSColor', 'NSColor.systemRedColor', { name: 'systemRed' }),
  '+NSDate dateWithTimeIntervalSinceNow:': (self, seconds) =>
    makeObject('NSDate', `NSDate(now + ${seconds} s)`, { seconds }),
  'NSString initWithData:encoding:': (self, data) => {
    try {
      const text = new TextDecoder('utf-8', { fatal: true }).decode(S(data).bytes);
      Object.assign(S(self), { value: text, primitive: text });
      return self;
    } catch (e) {
      return NIL;
    }
  },
  'NSAlert setInformativeText:': (self, text) => {
    S(self).informative = stringOf(text, 'setInformativeText:');
  },
  'NSAlert addButtonWithTitle:': (self, title) => {
    const buttons = (S(self).buttons = S(self).buttons || []);
    // The first button answers Return.
    const button = makeObject('NSButton', `NSButton(${JSON.stringify(stringOf(title, 'addButtonWithTitle:'))})`, {
      alert: self,
      key: buttons.length === 0 ? '\r' : '',
    });
    buttons.push(button);
    return button;
  },
  'NSAlert buttons': (self) => makeObject('NSArray', `${S(self).label}.buttons`, { items: [...(S(self).buttons || [])] }),
  'NSAlert window': (self) => (S(self).window = S(self).window || makeObject('NSPanel', `${S(self).label}.window`)),
  'NSAlert setAccessoryView:': (self, view) => {
    S(self).accessory = view;
  },
  'NSAlert runModal': (self) => runModal(self),
  'NSArray count': (self) => S(self).items.length,
  'NSArray objectAtIndex:': (self, i) => {
    if (i < 0 || i >= S(self).items.length) throw new RangeError(`-[NSArray objectAtIndex:]: index ${i} beyond bounds`);
    return S(self).items[i];
  },
  'NSButton setKeyEquivalent:': (self, key) => {
    S(self).key = stringOf(key, 'setKeyEquivalent:');
  },
  'NSButton performClick:': (self) => {
    const modal = world.modal;
    if (!modal || S(self).alert !== modal.alert) throw new Error('performClick: on a button of no running alert');
    modal.result = 1000 + S(modal.alert).buttons.indexOf(self);  // NSAlertFirstButtonReturn + index
  },
  'NSControl stringValue': (self) => nsString(S(self).value || '', `${S(self).label}.stringValue`),
  'NSControl setStringValue:': (self, value) => {
    S(self).value = stringOf(value, 'setStringValue:');
  },
  'NSControl setTarget:': (self, target) => {
    S(self).target = target;
  },
  'NSTableColumn setEditable:': (self, flag) => {
    S(self).editable = flag;
  },
  'NSTableView addTableColumn:': (self, column) => {
    (S(self).columns = S(self).columns || []).push(column);
  },
  'NSTableView setHeaderView:': (self, view) => {
    message(view, 'setTableView:', self);
  },
  'NSTableView setDataSource:': (self, source) => {
    S(self).dataSource = source;
  },
  'NSTableView setDoubleAction:': (self, selector) => {
    S(self).doubleAction = selector;
  },
  'NSTableView deselectAll:': (self) => {
    S(self).selection = -1;
  },
  'NSTableView selectRowIndexes:byExtendingSelection:': (self, indexes) => {
    if (!isKindOf(indexes, 'NSIndexSet')) throw new TypeError('selectRowIndexes:byExtendingSelection: takes an NSIndexSet');
    S(self).selection = S(indexes).index;
  },
  'NSTableView selectedRow': (self) => (S(self).selection === undefined ? -1 : S(self).selection),
  '+NSIndexSet indexSetWithIndex:': (self, index) => makeObject('NSIndexSet', 'NSIndexSet', { index }),
  'NSScrollView setDocumentView:': (self, view) => {
    S(self).documentView = view;
  },
  'NSWindow setInitialFirstResponder:': (self, view) => {
    S(self).initialFirstResponder = view;
  },
  'NSWindow makeFirstResponder:': (self, view) => {
    S(self).firstResponder = view;
    return true;
  },
  'NSWindow makeKeyAndOrderFront:': (self) => {
    world.keyWindow = self;
  },
  'NSWindow isKeyWindow': (self) => world.active && world.keyWindow === self,
  'NSWindow contentView': (self) => (S(self).contentView = S(self).contentView || makeObject('NSView', `${S(self).label}.contentView`)),
  '+NSFileHandle fileHandleWithStandardInput': () => makeObject('NSFileHandle', 'NSFileHandle'),
  'NSFileHandle readDataToEndOfFile': () => makeObject('NSData', 'NSData', { bytes: fs.readFileSync(0) }),
  'NSFileHandle readInBackgroundAndNotify': () => {
    world.readPending = true;
  },
  'NSData length': (self) => S(self).bytes.length,
  '+NSNotificationCenter defaultCenter': () => makeObject('NSNotificationCenter', 'NSNotificationCenter'),
  'NSNotificationCenter addObserver:selector:name:object:': (self, observer, selector) => {
    const method = findMethod(S(observer).cls, selector, false, true);
    if (!method || !method.implementation) throw new TypeError(`the observer does not answer ${selector}`);
    if (JSON.stringify(method.declared) !== JSON.stringify(['void', ['id']])) {
      throw new TypeError(`${selector} gets the notification: its types are ['void', ['id']]`);
    }
    world.observers.push({ observer, selector });
  },
  'NSNotification userInfo': (self) => makeObject('NSDictionary', 'NSNotification.userInfo', { entries: S(self).userInfo }),
  'NSDictionary objectForKey:': (self, key) => {
    const entries = S(self).entries || {};
    return Object.prototype.hasOwnProperty.call(entries, key) ? entries[key] : NIL;
  },
  '+NSNull null': () => NSNULL,
};

// --- the bridge -------------------------------------------------------------------

function classObject(name) {
  return makeObject(name, name, {}, true);
}

const $ = new Proxy(function () {}, {
  apply(_, __, args) {
    if (args.length === 0) return NIL;
    if (typeof args[0] === 'string') return nsString(args[0]);
    if (typeof args[0] === 'number') return makeObject('NSNumber', 'NSNumber', { value: args[0], primitive: args[0] });
    throw new TypeError(`$(${JSON.stringify(describe(args[0]))}): the stand-in wraps only strings and numbers`);
  },
  get(_, name) {
    if (typeof name === 'symbol') return undefined;
    if (name === 'NSMakeRect') return (x, y, w, h) => ({ x, y, w, h });
    if (Object.prototype.hasOwnProperty.call(CONSTANTS, name)) return CONSTANTS[name];
    if (Object.prototype.hasOwnProperty.call(CLASSES, name)) return classObject(name);
    throw new TypeError(`$.${name}: no such class or constant in the stand-in's table`);
  },
});

const ObjC = {
  import(name) {
    if (!['Cocoa', 'AppKit', 'Foundation'].includes(name)) throw new Error(`ObjC.import('${name}'): not in the stand-in`);
  },
  unwrap,
  registerSubclass(definition) {
    if (process.env.JXA_APPKIT_REGISTER_FAILS === '1') throw new Error('ObjC.registerSubclass: the class could not be registered');
    const known = ['name', 'superclass', 'protocols', 'properties', 'methods'];
    for (const key of Object.keys(definition)) if (!known.includes(key)) throw new TypeError(`registerSubclass: unknown key ${key}`);
    const name = definition.name;
    if (typeof name !== 'string' || !/^[A-Za-z_]\w*$/.test(name)) throw new TypeError('registerSubclass: no class name');
    if (CLASSES[name]) throw new Error(`registerSubclass: a class ${name} exists already`);
    const superclass = definition.superclass || 'NSObject';
    if (!CLASSES[superclass]) throw new TypeError(`registerSubclass: no superclass ${superclass}`);
    const protocols = definition.protocols || [];
    for (const p of protocols) if (!PROTOCOLS[p]) throw new Error(`registerSubclass: protocol ${p} does not exist`);
    const methods = {};
    for (const [selector, method] of Object.entries(definition.methods || {})) {
      if (typeof method.implementation !== 'function') throw new TypeError(`${selector}: no implementation`);
      let types = method.types;
      if (types === undefined && protocols.some((p) => PROTOCOLS[p].includes(selector))) types = CALLED_BY_APPKIT[selector];
      if (!Array.isArray(types) || types.length !== 2 || !Array.isArray(types[1])) {
        throw new TypeError(`${selector}: types must be [return type, [argument types]]`);
      }
      for (const t of [types[0], ...types[1]]) {
        if (!Object.prototype.hasOwnProperty.call(BRIDGE_TYPES, t)) throw new TypeError(`${selector}: '${t}' is not a type name of the bridge`);
      }
      if (types[1].length !== colons(selector)) {
        throw new TypeError(`${selector}: ${colons(selector)} argument type(s) for its ${colons(selector)} colon(s), not ${types[1].length}`);
      }
      const declared = CALLED_BY_APPKIT[selector];
      if (declared && JSON.stringify(types) !== JSON.stringify(declared)) {
        throw new TypeError(`${selector}: AppKit calls it as ${JSON.stringify(declared)}, declared ${JSON.stringify(types)}`);
      }
      methods[selector] = { declared: types, implementation: method.implementation };
    }
    const signatures = {};
    for (const [selector, m] of Object.entries(methods)) {
      signatures[selector] = [BRIDGE_TYPES[m.declared[0]], ...m.declared[1].map((t) => (BRIDGE_TYPES[t] === '@' ? 's' : BRIDGE_TYPES[t]))];
    }
    CLASSES[name] = { super: superclass, methods: signatures, implementations: methods };
  },
};

function main() {
  const [scriptFile, ...args] = process.argv.slice(2);
  context = vm.createContext({ $, ObjC });
  let result;
  try {
    vm.runInContext(fs.readFileSync(scriptFile, 'utf8'), context, { filename: scriptFile });
    result = context.run(args);
  } catch (e) {
    const name = (e && e.name) || 'Error';
    const text = (e && e.message) || String(e);
    log(`-- error: ${text}`);
    process.stderr.write(`${e && e.stack}\nexecution error: ${name}: ${text} (-2700)\n`);
    process.exit(1);
  }
  if (result !== undefined) process.stdout.write(String(result) + '\n');
}

main();
