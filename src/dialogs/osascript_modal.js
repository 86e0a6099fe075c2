// The modal dialogs of macOS: an AppKit alert in osascript's own process.
//
//   osascript -l JavaScript -e SOURCE DIALOG
//
// DIALOG is one JSON object in ASCII (every other character as a \u
// escape), so that no locale decides how it is read and no text can look
// like an option: kind, appIcon, icon, title, message, informative,
// okLabel, cancelLabel, clickFirst.
//   kind: "question" (OK and cancel buttons), "message" (OK only), "entry"
//   (a hidden text field, starting empty) or "list" (single choice in a
//   scrolling table, the first row selected).
//   appIcon: an image file shown as the alert's icon where no other icon is
//   asked for; empty for osascript's own.
//   icon: "stop", "caution", "note" or "none".
//   message: the bold line of the alert; informative: the text under it.
//   title: the title of the alert's window.
//   clickFirst: the line added to the informative text when the alert did
//   not get the keyboard (the user has to click it first).
// A list reads its items from standard input: one JSON array of strings in
// ASCII, as above.
//
// Prints "CANCEL" when the cancel button (or Escape) ended the alert.
// Otherwise "OK" for a question or a message; for an entry "OK:" and the
// Unicode code points of the typed text in decimal, separated by commas
// ("OK:" alone for an empty text), so that the answer is plain ASCII
// whatever was typed; for a list "OK:" and the 1-based index of the chosen
// row, or "OK:" alone when no row was selected. Anything that goes wrong
// ends the script with osascript's error line on standard error.
//
// The Objective-C bridge's rules that matter here: a message without
// arguments is sent by reading it (`alert.layout`), never by calling it;
// nil is $(), while a JavaScript null arrives as an NSNull object; NSInteger
// is 'long'; AppKit holds a table's data source only weakly, so it lives in
// a global.
ObjC.import('Cocoa');

var kAccessoryPolicy = 1;  // NSApplicationActivationPolicyAccessory
var kFloatingLevel = 3;  // NSFloatingWindowLevel
var kFirstButton = 1000;  // NSAlertFirstButtonReturn
var kBezelBorder = 2;  // NSBezelBorder
var kEscape = '\x1b';
var kAppKitDefinedMask = 8192;  // NSEventMaskAppKitDefined: activation and window events
var kActivationWait = 0.3;  // seconds
var kRegularWeight = 0;  // NSFontWeightRegular
var kSymbolPointSize = 48;

// The list's rows and its data source, for as long as the alert runs.
var listItems = [];
var listSource = null;

function menuItem(title, action, key) {
  return $.NSMenuItem.alloc.initWithTitleActionKeyEquivalent(title, action, key);
}

function submenuItem(menu) {
  var item = $.NSMenuItem.alloc.init;
  item.setSubmenu(menu);
  return item;
}

// osascript is a process without a bundle: AppKit starts it with no Dock
// icon and no menu, and without a main menu no key equivalent reaches a text
// field (Command-V would do nothing). So the application menu (first by
// convention, left empty) and the standard Edit menu, whose items go to the
// first responder: the field editor of the text field being typed in. The
// Edit menu is never drawn but still carries the key equivalents.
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

// The accessory policy keeps the Dock free but lets a window take the
// keyboard.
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

// The alert icons from AppKit's named images: the caution sign, and for
// "stop" the stop sign of the system's symbols, red where the system can
// colour symbols (macOS 12 on), the caution sign where it has none. "note"
// and "none" keep the alert's own icon, the application's.
function alertIcon(name) {
  if (name === 'caution') return $.NSImage.imageNamed($.NSImageNameCaution);
  if (name !== 'stop') return null;
  var sign = $.NSImage.imageWithSystemSymbolNameAccessibilityDescription('xmark.octagon.fill', $());
  if (sign.isNil()) return $.NSImage.imageNamed($.NSImageNameCaution);
  var Configuration = $.NSImageSymbolConfiguration;
  var look = Configuration.configurationWithPointSizeWeight(kSymbolPointSize, kRegularWeight);
  if (Configuration.respondsToSelector('configurationWithHierarchicalColor:')) {
    look = look.configurationByApplyingConfiguration(
        Configuration.configurationWithHierarchicalColor($.NSColor.systemRedColor));
  }
  return sign.imageWithSymbolConfiguration(look);
}

// An alert's window shows no title, so the bold message text says what the
// dialog is about, the informative text under it the rest.
function makeAlert(a, withCancel) {
  var alert = $.NSAlert.alloc.init;
  alert.setMessageText(a.message);
  if (a.informative.length > 0) alert.setInformativeText(a.informative);
  var icon = alertIcon(a.icon);
  if (icon !== null && !icon.isNil()) alert.setIcon(icon);
  // The first button is the default one (Return) and sits rightmost.
  alert.addButtonWithTitle(a.okLabel);
  if (withCancel) alert.addButtonWithTitle(a.cancelLabel).setKeyEquivalent(kEscape);
  alert.window.setTitle(a.title);
  return alert;
}

// Asks to make osascript the active application with `window` as its key
// window. From macOS 14 on, activate is only a request that the active
// application must yield to, and nothing yields to a child of the wizard:
// Return would go to Finder, Command-V to the browser.
// activateIgnoringOtherApps(true) is deprecated there; Apple says it no
// longer forces activation, while others have seen it still take the
// keyboard. So it is sent on every version, after activate where that
// exists, and whether it worked is looked at afterwards (awaitKeyboard).
function takeKeyboard(app, window) {
  if (app.respondsToSelector('activate')) app.activate;
  app.activateIgnoringOtherApps(true);
  window.makeKeyAndOrderFront($());
}

// Whether keys reach `window`: its process is the active application and
// the window its key window.
function hasKeyboard(app, window) {
  return app.isActive && window.isKeyWindow;
}

// Activation takes effect some time after it is asked for, once AppKit has
// handled the window server's answer. Handles AppKit's own events (never
// the user's keys, which wait for the alert) until `window` has the
// keyboard or kActivationWait has passed, and tells which.
function awaitKeyboard(app, window) {
  var until = $.NSDate.dateWithTimeIntervalSinceNow(kActivationWait);
  while (!hasKeyboard(app, window)) {
    var event = app.nextEventMatchingMaskUntilDateInModeDequeue(kAppKitDefinedMask, until, $.NSDefaultRunLoopMode, true);
    if (event.isNil()) return false;
    app.sendEvent(event);
  }
  return true;
}

// `text` with `line` as a paragraph of its own after it.
function withLine(text, line) {
  return text.length > 0 ? text + '\n\n' + line : line;
}

// Runs the alert of dialog `a` in front of every window, with the keyboard
// in `focus` (a view of the alert, or null), and tells whether OK ended it.
// The floating level keeps it in front where activation is refused; the
// alert then says to click it first, and `focus` gets what is typed after
// that click, since the window keeps its first responder.
function runInFront(app, a, alert, focus) {
  alert.layout;
  var window = alert.window;
  window.setHidesOnDeactivate(false);
  window.setLevel(kFloatingLevel);
  if (focus !== null) window.setInitialFirstResponder(focus);
  window.orderFrontRegardless;
  takeKeyboard(app, window);
  if (focus !== null) window.makeFirstResponder(focus);
  if (!awaitKeyboard(app, window)) {
    alert.setInformativeText(withLine(a.informative, a.clickFirst));
    alert.layout;
  }
  return Number(alert.runModal) === kFirstButton;
}

function codePoints(text) {
  var points = [];
  for (var ch of text) points.push(ch.codePointAt(0));
  return points.join(',');
}

function askQuestion(app, a) {
  return runInFront(app, a, makeAlert(a, true), null) ? 'OK' : 'CANCEL';
}

function tell(app, a) {
  runInFront(app, a, makeAlert(a, false), null);
  return 'OK';
}

function askEntry(app, a) {
  var alert = makeAlert(a, true);
  var field = $.NSSecureTextField.alloc.initWithFrame($.NSMakeRect(0, 0, 320, 24));
  alert.setAccessoryView(field);
  if (!runInFront(app, a, alert, field)) return 'CANCEL';
  return 'OK:' + codePoints(ObjC.unwrap(field.stringValue));
}

// The whole of standard input as text.
function readInput() {
  var data = $.NSFileHandle.fileHandleWithStandardInput.readDataToEndOfFile;
  var text = $.NSString.alloc.initWithDataEncoding(data, $.NSUTF8StringEncoding);
  if (text.isNil()) throw new Error('standard input is not UTF-8');
  return ObjC.unwrap(text);
}

// The table's data source. Registered here, only for the list, so that a
// bridge that fails to register a class cannot take the other dialogs down.
function registerListSource() {
  ObjC.registerSubclass({
    name: 'OrvaneListSource',
    methods: {
      'numberOfRowsInTableView:': {
        types: ['long', ['id']],
        implementation: function (table) {
          return listItems.length;
        }
      },
      'tableView:objectValueForTableColumn:row:': {
        types: ['id', ['id', 'id', 'long']],
        implementation: function (table, column, row) {
          return $(listItems[row]);
        }
      }
    }
  });
}

// A table in a scroll view, one row per item, the first one selected, so
// that OK at once takes the first item. A double click on a row chooses it
// and presses OK; the column is not editable, or the double click would
// start editing the row instead.
function askChoice(app, a) {
  listItems = JSON.parse(readInput());
  if (!Array.isArray(listItems) || listItems.length === 0) throw new Error('no list items on standard input');
  registerListSource();
  var alert = makeAlert(a, true);
  var column = $.NSTableColumn.alloc.initWithIdentifier('item');
  column.setWidth(360);
  column.setEditable(false);
  var table = $.NSTableView.alloc.initWithFrame($.NSMakeRect(0, 0, 380, 280));
  table.addTableColumn(column);
  table.setHeaderView($());
  table.setAllowsEmptySelection(true);
  table.setAllowsMultipleSelection(false);
  listSource = $.OrvaneListSource.alloc.init;
  table.setDataSource(listSource);
  table.setTarget(alert.buttons.objectAtIndex(0));
  table.setDoubleAction('performClick:');
  var scroll = $.NSScrollView.alloc.initWithFrame($.NSMakeRect(0, 0, 380, 280));
  scroll.setHasVerticalScroller(true);
  scroll.setBorderType(kBezelBorder);
  scroll.setDocumentView(table);
  alert.setAccessoryView(scroll);
  table.reloadData;
  table.selectRowIndexesByExtendingSelection($.NSIndexSet.indexSetWithIndex(0), false);
  if (!runInFront(app, a, alert, table)) return 'CANCEL';
  var row = Number(table.selectedRow);
  return row < 0 ? 'OK:' : 'OK:' + (row + 1);
}

function run(argv) {
  var a = JSON.parse(argv[0]);
  var app = startApplication(a.appIcon);
  if (a.kind === 'question') return askQuestion(app, a);
  if (a.kind === 'message') return tell(app, a);
  if (a.kind === 'entry') return askEntry(app, a);
  if (a.kind === 'list') return askChoice(app, a);
  throw new Error('unknown dialog kind: ' + a.kind);
}
