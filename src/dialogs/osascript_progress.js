// The progress window of macOS, in osascript's own process.
//
//   osascript -l JavaScript -e SOURCE
//
// A window with a title, an indeterminate bar and a line of text, floating
// above the windows of other applications without ever taking the keyboard
// from them. It reads its standard input as lines, each one JSON value in
// ASCII: first an object {"title": text, "closable": bool}, then one string
// per replacement text. It quits when its input ends; the wizard also ends
// it with SIGTERM as soon as the input is closed.
//
// The process is an accessory application (no Dock icon, no menu bar). The
// window is a panel that never activates the process, not even when
// clicked, and the process never asks to be activated: while it is up, a
// Terminal window may be asking for the login password. The floating level
// keeps it visible above that Terminal window all the same. Input is read in
// the background so that the application's run loop keeps drawing the bar;
// input lines are ASCII, so a chunk boundary never splits a character.
ObjC.import('Cocoa');

var app = null;
var input = null;
// The observer of the background reads: the notification center holds it
// only weakly, so it lives here for as long as the script runs.
var reader = null;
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
  bar.startAnimation($());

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
          app.terminate($());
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
  reader = $.OrvaneProgressInput.alloc.init;
  $.NSNotificationCenter.defaultCenter.addObserverSelectorNameObject(
      reader, 'inputArrived:', $.NSFileHandleReadCompletionNotification, input);
  input.readInBackgroundAndNotify;
  app.run;
}
