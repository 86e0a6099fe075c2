#include "platform/dialogs_osascript_scripts.h"

namespace orvane::osascript {

// `with icon` takes a constant, not a text, hence one `display dialog` line
// per icon. Errors other than a cancel (-128) are raised again, so that
// osascript ends with a failure status instead of a marker.
const std::string_view kMessageScript = R"applescript(
on run argv
	set buttonCount to item 1 of argv
	set iconName to item 2 of argv
	set theTitle to item 3 of argv
	set okLabel to item 4 of argv
	set cancelLabel to item 5 of argv
	set theText to item 6 of argv
	try
		activate
	end try
	try
		if buttonCount is "2" then
			askWithTwoButtons(theText, theTitle, iconName, okLabel, cancelLabel)
		else
			tellWithOneButton(theText, theTitle, iconName, okLabel)
		end if
	on error errorText number errorNumber
		if errorNumber is -128 then return "CANCEL"
		error errorText number errorNumber
	end try
	return "OK"
end run

on askWithTwoButtons(theText, theTitle, iconName, okLabel, cancelLabel)
	set theButtons to {cancelLabel, okLabel}
	if iconName is "stop" then
		display dialog theText with title theTitle buttons theButtons default button 2 cancel button 1 with icon stop
	else if iconName is "caution" then
		display dialog theText with title theTitle buttons theButtons default button 2 cancel button 1 with icon caution
	else if iconName is "note" then
		display dialog theText with title theTitle buttons theButtons default button 2 cancel button 1 with icon note
	else
		display dialog theText with title theTitle buttons theButtons default button 2 cancel button 1
	end if
end askWithTwoButtons

on tellWithOneButton(theText, theTitle, iconName, okLabel)
	set theButtons to {okLabel}
	if iconName is "stop" then
		display dialog theText with title theTitle buttons theButtons default button 1 with icon stop
	else if iconName is "caution" then
		display dialog theText with title theTitle buttons theButtons default button 1 with icon caution
	else if iconName is "note" then
		display dialog theText with title theTitle buttons theButtons default button 1 with icon note
	else
		display dialog theText with title theTitle buttons theButtons default button 1
	end if
end tellWithOneButton
)applescript";

// The typed text goes back as code points: osascript's own printing of
// non-ASCII text depends on the locale it runs in, and a pasted key may hold
// line breaks.
const std::string_view kEntryScript = R"applescript(
on run argv
	set theTitle to item 1 of argv
	set okLabel to item 2 of argv
	set cancelLabel to item 3 of argv
	set theText to item 4 of argv
	try
		activate
	end try
	try
		set theReply to display dialog theText with title theTitle default answer "" with hidden answer buttons {cancelLabel, okLabel} default button 2 cancel button 1
	on error errorText number errorNumber
		if errorNumber is -128 then return "CANCEL"
		error errorText number errorNumber
	end try
	set theAnswer to text returned of theReply
	if length of theAnswer is 0 then return "OK:"
	set codePoints to id of theAnswer
	if class of codePoints is not list then set codePoints to {codePoints}
	set savedDelimiters to AppleScript's text item delimiters
	set AppleScript's text item delimiters to ","
	set joined to codePoints as text
	set AppleScript's text item delimiters to savedDelimiters
	return "OK:" & joined
end run
)applescript";

// `choose from list` answers with the chosen text; the index is found by an
// exact comparison (AppleScript ignores case unless told otherwise), so that
// the caller can return its own copy of the item.
const std::string_view kListScript = R"applescript(
on run argv
	set theTitle to item 1 of argv
	set okLabel to item 2 of argv
	set cancelLabel to item 3 of argv
	set theText to item 4 of argv
	set theItems to items 5 thru -1 of argv
	try
		activate
	end try
	try
		set theChoice to choose from list theItems with title theTitle with prompt theText OK button name okLabel cancel button name cancelLabel with empty selection allowed
	on error errorText number errorNumber
		if errorNumber is -128 then return "CANCEL"
		error errorText number errorNumber
	end try
	if theChoice is false then return "CANCEL"
	if (count of theChoice) is 0 then return "OK:"
	set chosen to item 1 of theChoice
	considering case, diacriticals, hyphens, punctuation and white space
		repeat with i from 1 to count of theItems
			if item i of theItems is chosen then return "OK:" & i
		end repeat
	end considering
	error "The chosen item is not one of the items."
end run
)applescript";

// The window lives in osascript's own process (an accessory application: no
// Dock icon, no menu bar). Its input is read in the background so that the
// application's run loop keeps drawing the bar; the end of the input quits.
// Input lines are ASCII JSON, so a chunk boundary never splits a character.
const std::string_view kProgressScript = R"javascript(
ObjC.import('Cocoa');

var app = null;
var input = null;
var pending = '';
var progressWindow = null;
var label = null;

function showWindow(header) {
  var titled = 1, closable = 2;  // NSWindowStyleMaskTitled, NSWindowStyleMaskClosable
  var style = header.closable === true ? (titled | closable) : titled;
  var buffered = 2;  // NSBackingStoreBuffered
  progressWindow = $.NSWindow.alloc.initWithContentRectStyleMaskBackingDefer(
      $.NSMakeRect(0, 0, 480, 124), style, buffered, false);
  progressWindow.setReleasedWhenClosed(false);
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
  progressWindow.makeKeyAndOrderFront(null);
  app.activateIgnoringOtherApps(true);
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
