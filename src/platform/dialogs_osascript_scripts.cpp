#include "platform/dialogs_osascript_scripts.h"

namespace orvane::osascript {

// osascript is a process without a bundle: AppKit starts it with no Dock
// icon and no menu, and without a main menu no key equivalent reaches a text
// field (Command-V would do nothing). The accessory policy keeps the Dock
// free but lets a window take the keyboard; the Edit menu is never drawn but
// still carries the key equivalents.
//
// An activation request alone may be refused (from macOS 14 on), so the
// alert is also put on the floating level and ordered in front of every
// other application's windows; a click then gives it the keyboard.
const std::string_view kModalScript = R"javascript(
ObjC.import('Cocoa');

var kAccessoryPolicy = 1;  // NSApplicationActivationPolicyAccessory
var kFloatingLevel = 3;  // NSFloatingWindowLevel
var kFirstButton = 1000;  // NSAlertFirstButtonReturn
var kBezelBorder = 2;  // NSBezelBorder
var kEscape = '\x1b';

var listItems = [];

function menuItem(title, action, key) {
  return $.NSMenuItem.alloc.initWithTitleActionKeyEquivalent(title, action, key);
}

function submenuItem(menu) {
  var item = $.NSMenuItem.alloc.init;
  item.setSubmenu(menu);
  return item;
}

// The application menu (first by convention, left empty) and the standard
// Edit menu, whose items go to the first responder: the field editor of the
// text field being typed in.
function mainMenu() {
  var edit = $.NSMenu.alloc.initWithTitle('Edit');
  edit.addItem(menuItem('Undo', 'undo:', 'z'));
  edit.addItem($.NSMenuItem.separatorItem);
  edit.addItem(menuItem('Cut', 'cut:', 'x'));
  edit.addItem(menuItem('Copy', 'copy:', 'c'));
  edit.addItem(menuItem('Paste', 'paste:', 'v'));
  edit.addItem(menuItem('Select All', 'selectAll:', 'a'));
  var bar = $.NSMenu.alloc.initWithTitle('');
  bar.addItem(submenuItem($.NSMenu.alloc.initWithTitle('')));
  bar.addItem(submenuItem(edit));
  return bar;
}

function startApplication(iconFile) {
  var app = $.NSApplication.sharedApplication;
  app.setActivationPolicy(kAccessoryPolicy);
  app.setMainMenu(mainMenu());
  if (iconFile.length > 0) {
    var image = $.NSImage.alloc.initWithContentsOfFile(iconFile);
    if (!image.isNil()) app.setApplicationIconImage(image);
  }
  return app;
}

// The system's alert icons by their file type codes; "note" and "none" keep
// the alert's own icon, the application's.
function alertIcon(name) {
  var codes = {stop: 'stop', caution: 'caut'};
  if (!codes.hasOwnProperty(name)) return null;
  return $.NSWorkspace.sharedWorkspace.iconForFileType("'" + codes[name] + "'");
}

function makeAlert(a, withCancel) {
  var alert = $.NSAlert.alloc.init;
  if (a.title.length > 0) {
    alert.setMessageText(a.title);
    alert.setInformativeText(a.text);
  } else {
    alert.setMessageText(a.text);
  }
  var icon = alertIcon(a.icon);
  if (icon !== null && !icon.isNil()) alert.setIcon(icon);
  // The first button is the default one and sits rightmost.
  alert.addButtonWithTitle(a.okLabel);
  if (withCancel) alert.addButtonWithTitle(a.cancelLabel).setKeyEquivalent(kEscape);
  alert.window.setTitle(a.title);
  return alert;
}

function requestActivation(app) {
  if (app.respondsToSelector('activate')) {
    app.activate;
  } else {
    app.activateIgnoringOtherApps(true);
  }
}

// Runs the alert in front of every window, with the keyboard in `focus` (a
// view of the alert, or null), and tells whether OK ended it.
function runInFront(app, alert, focus) {
  alert.layout;
  var window = alert.window;
  window.setHidesOnDeactivate(false);
  window.setLevel(kFloatingLevel);
  if (focus !== null) window.setInitialFirstResponder(focus);
  window.orderFrontRegardless;
  window.makeKeyAndOrderFront(null);
  if (focus !== null) window.makeFirstResponder(focus);
  requestActivation(app);
  return Number(alert.runModal) === kFirstButton;
}

function codePoints(text) {
  var points = [];
  for (var ch of text) points.push(ch.codePointAt(0));
  return points.join(',');
}

ObjC.registerSubclass({
  name: 'OrvaneListSource',
  methods: {
    'numberOfRowsInTableView:': {
      types: ['int', ['id']],
      implementation: function (table) {
        return listItems.length;
      }
    },
    'tableView:objectValueForTableColumn:row:': {
      types: ['id', ['id', 'id', 'int']],
      implementation: function (table, column, row) {
        return $(listItems[row]);
      }
    }
  }
});

function askQuestion(app, a) {
  return runInFront(app, makeAlert(a, true), null) ? 'OK' : 'CANCEL';
}

function tell(app, a) {
  runInFront(app, makeAlert(a, false), null);
  return 'OK';
}

function askEntry(app, a) {
  var alert = makeAlert(a, true);
  var field = $.NSSecureTextField.alloc.initWithFrame($.NSMakeRect(0, 0, 320, 24));
  alert.setAccessoryView(field);
  if (!runInFront(app, alert, field)) return 'CANCEL';
  return 'OK:' + codePoints(ObjC.unwrap(field.stringValue));
}

// A table in a scroll view, one row per item; a double click on a row
// presses OK.
function askChoice(app, a) {
  listItems = a.items;
  var alert = makeAlert(a, true);
  var column = $.NSTableColumn.alloc.initWithIdentifier('item');
  column.setWidth(360);
  var table = $.NSTableView.alloc.initWithFrame($.NSMakeRect(0, 0, 380, 280));
  table.addTableColumn(column);
  table.setHeaderView(null);
  table.setAllowsEmptySelection(true);
  table.setAllowsMultipleSelection(false);
  var source = $.OrvaneListSource.alloc.init;
  table.setDataSource(source);
  table.setTarget(alert.buttons.objectAtIndex(0));
  table.setDoubleAction('performClick:');
  var scroll = $.NSScrollView.alloc.initWithFrame($.NSMakeRect(0, 0, 380, 280));
  scroll.setHasVerticalScroller(true);
  scroll.setBorderType(kBezelBorder);
  scroll.setDocumentView(table);
  alert.setAccessoryView(scroll);
  table.reloadData;
  table.deselectAll(null);
  if (!runInFront(app, alert, table)) return 'CANCEL';
  var row = Number(table.selectedRow);
  return row < 0 ? 'OK:' : 'OK:' + (row + 1);
}

function run(argv) {
  var a = {
    kind: argv[0],
    appIcon: argv[1],
    icon: argv[2],
    title: argv[3],
    okLabel: argv[4],
    cancelLabel: argv[5],
    text: argv[6],
    items: argv.slice(7)
  };
  var app = startApplication(a.appIcon);
  if (a.kind === 'question') return askQuestion(app, a);
  if (a.kind === 'message') return tell(app, a);
  if (a.kind === 'entry') return askEntry(app, a);
  if (a.kind === 'list') return askChoice(app, a);
  throw new Error('unknown dialog kind');
}
)javascript";

// The window lives in osascript's own process (an accessory application: no
// Dock icon, no menu bar). It is a panel that never activates the process,
// not even when clicked, and the process never asks to be activated: while
// it is up, a Terminal window may be asking for the login password. The
// floating level keeps it visible above that Terminal window all the same.
// Its input is read in the background so that the application's run loop
// keeps drawing the bar; the end of the input quits. Input lines are ASCII
// JSON, so a chunk boundary never splits a character.
const std::string_view kProgressScript = R"javascript(
ObjC.import('Cocoa');

var app = null;
var input = null;
var pending = '';
var progressWindow = null;
var label = null;

function showWindow(header) {
  var titled = 1, closable = 2;  // NSWindowStyleMaskTitled, NSWindowStyleMaskClosable
  var nonactivating = 128;  // NSWindowStyleMaskNonactivatingPanel
  var style = (header.closable === true ? (titled | closable) : titled) | nonactivating;
  var buffered = 2;  // NSBackingStoreBuffered
  var floating = 3;  // NSFloatingWindowLevel
  progressWindow = $.NSPanel.alloc.initWithContentRectStyleMaskBackingDefer(
      $.NSMakeRect(0, 0, 480, 124), style, buffered, false);
  progressWindow.setReleasedWhenClosed(false);
  progressWindow.setHidesOnDeactivate(false);
  progressWindow.setBecomesKeyOnlyIfNeeded(true);
  progressWindow.setLevel(floating);
  progressWindow.setTitle(String(header.title));

  label = $.NSTextField.wrappingLabelWithString('');
  label.setFrame($.NSMakeRect(20, 52, 440, 52));
  progressWindow.contentView.addSubview(label);

  var bar = $.NSProgressIndicator.alloc.initWithFrame($.NSMakeRect(20, 20, 440, 20));
  bar.setStyle(0);  // NSProgressIndicatorStyleBar
  bar.setIndeterminate(true);
  progressWindow.contentView.addSubview(bar);
  bar.startAnimation(null);

  progressWindow.center;
  progressWindow.orderFrontRegardless;
}

function handleLine(line) {
  var value;
  try {
    value = JSON.parse(line);
  } catch (e) {
    return;
  }
  if (progressWindow === null) {
    if (value !== null && typeof value === 'object') showWindow(value);
  } else if (typeof value === 'string') {
    label.setStringValue(value);
  }
}

ObjC.registerSubclass({
  name: 'OrvaneProgressInput',
  methods: {
    'inputArrived:': {
      types: ['void', ['id']],
      implementation: function (notification) {
        var data = notification.userInfo.objectForKey($.NSFileHandleNotificationDataItem);
        if (data.isNil() || Number(data.length) === 0) {
          app.terminate(null);
          return;
        }
        var chunk = $.NSString.alloc.initWithDataEncoding(data, $.NSUTF8StringEncoding);
        if (!chunk.isNil()) pending += ObjC.unwrap(chunk);
        var lines = pending.split('\n');
        pending = lines.pop();
        lines.forEach(handleLine);
        input.readInBackgroundAndNotify;
      }
    }
  }
});

function run() {
  app = $.NSApplication.sharedApplication;
  app.setActivationPolicy(1);  // NSApplicationActivationPolicyAccessory
  input = $.NSFileHandle.fileHandleWithStandardInput;
  var reader = $.OrvaneProgressInput.alloc.init;
  $.NSNotificationCenter.defaultCenter.addObserverSelectorNameObject(
      reader, 'inputArrived:', $.NSFileHandleReadCompletionNotification, input);
  input.readInBackgroundAndNotify;
  app.run;
}
)javascript";

}  // namespace orvane::osascript
