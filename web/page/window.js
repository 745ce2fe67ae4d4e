// The page's window: built from the window tables the engine gives, passing
// the user's clicks and keys to the window logic in the engine's worker and
// showing what it says. The page's own work is only what a browser must do:
// take the user's file, show the window, and write the result back.
'use strict';

var Quorbin = {
  worker: null,
  layouts: null,
  drive: null,        // {kind: 'image'|'lone', file, handle, folderHandle, path, name, files}
  closing: null,      // 'save' or 'cancel': what the last button that may close the window was
  waiting: null,      // the step the engine is busy with: {name, started}
  progress: null,     // the progress box of a long step
  controls: [],       // row -> {element, input, ...}
  windowElement: null,
  readyAt: 0
};

// ---------------------------------------------------------------- the engine

Quorbin.startEngine = function () {
  // The worker runs the engine's own text, from this page's engine.js.
  var source = '(' + quorbinEngine.toString() + ')();';
  var address = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  Quorbin.worker = new Worker(address);
  Quorbin.worker.onmessage = function (event) { Quorbin.heard(event.data); };
  Quorbin.worker.onerror = function (event) {
    Quorbin.showStatus('The engine stopped: ' + (event.message || 'unknown error'), true);
  };
};

Quorbin.send = function (message, step) {
  if (step) Quorbin.beginStep(step);
  Quorbin.worker.postMessage(message);
};

Quorbin.event = function (name, types, args) {
  Quorbin.send({ type: 'event', name: name, types: types, args: args });
};

Quorbin.heard = function (message) {
  switch (message.type) {
  case 'ready':
    Quorbin.layouts = message.layouts;
    document.getElementById('image-kinds').textContent = Quorbin.ownImageKinds()
      .map(function (kind) { return kind.name; }).join(', ');
    Quorbin.buildMainWindow();
    Quorbin.readyAt = performance.now();
    document.body.dataset.ready = 'true';
    break;
  case 'looked':
    Quorbin.endStep();
    Quorbin.looked(message.look);
    break;
  case 'opened':
    Quorbin.endStep();
    if (message.refusal) {
      Quorbin.refused(message.refusal);
    } else {
      Quorbin.setWindowEnabled(true);
      Quorbin.showStatus('Editing ' + Quorbin.drive.name + '.');
      document.body.dataset.state = 'editing';
      Quorbin.focusFirst();
    }
    break;
  case 'view':
    Quorbin.viewCall(message.view.call, message.view.args);
    break;
  case 'changes':
    Quorbin.endStep();
    Quorbin.writeChanges(message).catch(function (error) {
      Quorbin.saveFailed(String(error && error.message || error));
    });
    break;
  case 'progress':
    Quorbin.stepProgress(message.bytes);
    break;
  case 'eventDone':
  case 'dropped':
    Quorbin.endStep();
    break;
  case 'memory':
    Quorbin.lastMemory = message.bytes;
    break;
  case 'failed':
    Quorbin.endStep();
    document.body.dataset.state = 'failed';
    var text = 'The engine failed during ' + message.during + ': ' + message.text;
    // WebKit lets no worker of a page opened from the file system read the
    // user's file.
    if (location.protocol === 'file:' && (message.during === 'look' || message.during === 'lone'))
      text += '\n\nThis browser may not let a page opened from the file system read your file. ' +
              'Open the page from a host instead (scripts/web.sh serves it on this machine).';
    Quorbin.showError(Quorbin.layouts ? Quorbin.layouts.title : 'Quorbin', text);
    Quorbin.dropDrive(null);
    break;
  case 'log':
    console.log('engine: ' + message.text);
    break;
  }
};

// A step the engine takes that may last: past half a second, its progress
// is shown, in bytes read from the user's file.
Quorbin.beginStep = function (name) {
  Quorbin.endStep();
  var step = { name: name, started: performance.now(), bytes: 0 };
  Quorbin.waiting = step;
  step.timer = setTimeout(function () {
    if (Quorbin.waiting === step) Quorbin.showProgress(step);
  }, 500);
};

Quorbin.endStep = function () {
  if (!Quorbin.waiting) return;
  clearTimeout(Quorbin.waiting.timer);
  Quorbin.waiting = null;
  if (Quorbin.progress) { Quorbin.progress.close(); Quorbin.progress = null; }
};

Quorbin.stepProgress = function (bytes) {
  if (!Quorbin.waiting) return;
  Quorbin.waiting.bytes = bytes;
  if (Quorbin.progress) Quorbin.progress.update(bytes);
};

Quorbin.showProgress = function (step) {
  var total = Quorbin.drive && Quorbin.drive.file ? Quorbin.drive.file.size : 0;
  var box = Quorbin.modal(Quorbin.layouts ? Quorbin.layouts.title : 'Quorbin');
  box.element.classList.add('progress-box');
  var text = document.createElement('div');
  text.className = 'message-body';
  var track = document.createElement('div');
  track.className = 'progress-track';
  var fill = document.createElement('div');
  fill.className = 'progress-fill moving';
  track.appendChild(fill);
  box.body.appendChild(text);
  box.body.appendChild(track);
  box.update = function (bytes) {
    var name = Quorbin.drive ? Quorbin.drive.name : '';
    // A write's progress the browser does not tell: the bar only moves.
    text.textContent = step.name === 'Writing' ? 'Writing ' + name + '\u2026'
                                               : step.name + ' ' + name + ': ' + Quorbin.megabytes(bytes) + ' read';
    if (total > 0 && step.name !== 'Writing') {
      fill.classList.remove('moving');
      fill.style.width = Math.min(100, 100 * bytes / total) + '%';
    }
  };
  box.update(step.bytes);
  Quorbin.progress = box;
};

Quorbin.megabytes = function (bytes) {
  return (bytes / (1024 * 1024)).toFixed(1) + ' MB';
};

// ------------------------------------------------------------- the controls

Quorbin.CONTROL = {}; // name -> row, from the table

// "&Defaults" as text with its accelerator underlined; the letter, or null.
Quorbin.caption = function (element, caption) {
  element.textContent = '';
  var letter = null;
  for (var i = 0; i < caption.length; ++i) {
    var c = caption[i];
    if (c === '&' && i + 1 < caption.length && caption[i + 1] !== '&') {
      var u = document.createElement('u');
      u.className = 'accelerator';
      u.textContent = caption[i + 1];
      element.appendChild(u);
      letter = caption[i + 1].toLowerCase();
      ++i;
    } else if (c === '&') {
      element.appendChild(document.createTextNode('&'));
      ++i;
    } else {
      element.appendChild(document.createTextNode(c));
    }
  }
  return letter;
};

Quorbin.place = function (element, rect) {
  element.style.left = rect[0] + 'px';
  element.style.top = rect[1] + 'px';
  element.style.width = rect[2] + 'px';
  element.style.height = rect[3] + 'px';
};

Quorbin.fontOf = function (element, font) {
  if (!font) return;
  if (font.bold) element.style.fontWeight = 'bold';
  if (font.underline) element.style.textDecoration = 'underline';
  if (font.pixelHeight > 11) element.style.fontSize = font.pixelHeight + 'px';
};

// The engine's drawing (a glyph, the icon, the About picture) on a canvas.
Quorbin.paint = function (drawing, width, height) {
  var canvas = document.createElement('canvas');
  var scale = window.devicePixelRatio || 1;
  canvas.width = Math.round(width * scale);
  canvas.height = Math.round(height * scale);
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  var g = canvas.getContext('2d');
  g.scale(scale * width / drawing.width, scale * height / drawing.height);
  var rgb = function (c) { return 'rgb(' + c[0] + ',' + c[1] + ',' + c[2] + ')'; };
  drawing.shapes.forEach(function (shape) {
    g.beginPath();
    var b = shape.box;
    switch (shape.kind) {
    case 'Polyline':
    case 'Polygon':
      shape.points.forEach(function (p, i) { if (i) g.lineTo(p[0], p[1]); else g.moveTo(p[0], p[1]); });
      if (shape.kind === 'Polygon') g.closePath();
      break;
    case 'Rectangle':
      g.rect(b[0], b[1], b[2], b[3]);
      break;
    case 'RoundedRectangle':
      var r = shape.radius;
      g.moveTo(b[0] + r, b[1]);
      g.arcTo(b[0] + b[2], b[1], b[0] + b[2], b[1] + b[3], r);
      g.arcTo(b[0] + b[2], b[1] + b[3], b[0], b[1] + b[3], r);
      g.arcTo(b[0], b[1] + b[3], b[0], b[1], r);
      g.arcTo(b[0], b[1], b[0] + b[2], b[1], r);
      g.closePath();
      break;
    case 'Ellipse':
      g.ellipse(b[0] + b[2] / 2, b[1] + b[3] / 2, b[2] / 2, b[3] / 2, 0, 0, 2 * Math.PI);
      break;
    case 'Arc':
      // Degrees counter-clockwise from three o'clock; the canvas turns clockwise.
      var start = -shape.startAngle * Math.PI / 180;
      var end = -(shape.startAngle + shape.spanAngle) * Math.PI / 180;
      g.ellipse(b[0] + b[2] / 2, b[1] + b[3] / 2, b[2] / 2, b[3] / 2, 0, start, end, shape.spanAngle > 0);
      break;
    }
    if (shape.brush && shape.kind !== 'Polyline' && shape.kind !== 'Arc') {
      g.fillStyle = rgb(shape.brush);
      g.fill();
    }
    if (shape.pen) {
      g.strokeStyle = rgb(shape.pen.color);
      g.lineWidth = shape.pen.width;
      g.lineCap = g.lineJoin = shape.pen.round ? 'round' : 'miter';
      g.stroke();
    }
  });
  return canvas;
};

// One window of the tables: frame, title bar, client area with every
// control at its place, created in tab order so that Tab visits them so.
Quorbin.buildWindow = function (table, options) {
  var frame = document.createElement('div');
  frame.className = 'window classic-window';
  frame.dataset.name = table.name;
  var title = document.createElement('div');
  title.className = 'title-bar';
  var titleText = document.createElement('div');
  titleText.className = 'title-bar-text';
  titleText.textContent = options.caption || table.caption;
  title.appendChild(titleText);
  if (!table.dialog && options.onClose) {
    var controlsBox = document.createElement('div');
    controlsBox.className = 'title-bar-controls';
    var closeBox = document.createElement('button');
    closeBox.setAttribute('aria-label', 'Close');
    closeBox.tabIndex = -1;
    closeBox.addEventListener('click', options.onClose);
    controlsBox.appendChild(closeBox);
    title.appendChild(controlsBox);
  }
  frame.appendChild(title);
  var client = document.createElement('div');
  client.className = 'classic-client';
  client.style.width = table.clientSize[0] + 'px';
  client.style.height = table.clientSize[1] + 'px';
  var built = { frame: frame, client: client, controls: [], letters: {} };
  var containers = {}; // row -> element that holds its children
  table.creationOrder.forEach(function (row) {
    var control = table.controls[row];
    var made = Quorbin.makeControl(control, row, options);
    Quorbin.place(made.element, control.place);
    Quorbin.fontOf(made.element, control.font);
    made.element.classList.add('classic-control');
    made.element.dataset.name = control.name;
    (control.parent < 0 ? client : containers[control.parent]).appendChild(made.element);
    if (made.container) containers[row] = made.container;
    if (made.letter) built.letters[made.letter] = made;
    built.controls[row] = made;
  });
  frame.appendChild(client);
  return built;
};

Quorbin.makeControl = function (control, row, options) {
  var made = { row: row, control: control };
  var id = (options.prefix || '') + control.name;
  switch (control.kind) {
  case 'GroupBox':
  case 'RadioGroup':
    // The frame and its caption drawn as the classic style sheet draws a
    // fieldset; the controls inside are placed from the box's own corner,
    // as the table counts them, beside the frame rather than in it.
    made.element = document.createElement('div');
    made.element.classList.add('classic-group');
    var frame = document.createElement('fieldset');
    var legend = document.createElement('legend');
    made.letter = Quorbin.caption(legend, control.caption);
    frame.appendChild(legend);
    made.element.appendChild(frame);
    made.container = made.element;
    if (control.kind === 'RadioGroup') made.radios = [];
    break;
  case 'CheckBox':
    made.element = document.createElement('div');
    made.element.classList.add('classic-check');
    made.input = document.createElement('input');
    made.input.type = 'checkbox';
    made.input.id = id;
    var label = document.createElement('label');
    label.htmlFor = id;
    made.letter = Quorbin.caption(label, control.caption);
    made.element.appendChild(made.input);
    made.element.appendChild(label);
    break;
  case 'SpinEdit':
    made.element = document.createElement('div');
    made.element.classList.add('classic-spin');
    made.input = document.createElement('input');
    made.input.type = 'text';
    made.input.id = id;
    made.input.value = control.caption;
    made.input.setAttribute('aria-label', control.name);
    var buttons = document.createElement('div');
    buttons.className = 'spin-buttons';
    made.up = document.createElement('button');
    made.up.type = 'button';
    made.up.tabIndex = -1;
    made.up.textContent = '\u25b2';
    made.down = document.createElement('button');
    made.down.type = 'button';
    made.down.tabIndex = -1;
    made.down.textContent = '\u25bc';
    buttons.appendChild(made.up);
    buttons.appendChild(made.down);
    made.element.appendChild(made.input);
    made.element.appendChild(buttons);
    break;
  case 'Label':
    made.element = document.createElement('div');
    made.element.classList.add('classic-label');
    if (control.wordWrap) made.element.classList.add('wrap');
    if (control.centred) made.element.classList.add('centred');
    if (control.black) made.element.classList.add('black');
    made.letter = Quorbin.caption(made.element, control.caption);
    made.letter = null; // a label's letter goes to the next control; none here has one
    break;
  case 'Panel':
    made.element = document.createElement('div');
    made.element.classList.add('classic-panel');
    made.container = made.element;
    break;
  case 'BitBtn':
    made.element = document.createElement('button');
    made.element.type = 'button';
    made.element.id = id;
    if (control.glyph !== 'None' && Quorbin.layouts.glyphs[control.glyph])
      made.element.appendChild(Quorbin.paint(Quorbin.layouts.glyphs[control.glyph], 16, 16));
    var text = document.createElement('span');
    made.letter = Quorbin.caption(text, control.caption);
    made.element.appendChild(text);
    if (control.toolTip) made.element.title = control.toolTip;
    break;
  case 'Image':
    made.element = document.createElement('div');
    var drawing = Quorbin.layouts.pictures[control.picture];
    if (drawing) made.element.appendChild(Quorbin.paint(drawing, control.place[2], control.place[3]));
    break;
  }
  return made;
};

// ----------------------------------------------------------- the main window

Quorbin.buildMainWindow = function () {
  var layouts = Quorbin.layouts;
  var table = layouts.form1;
  table.controls.forEach(function (control, row) { Quorbin.CONTROL[control.name] = row; });
  var built = Quorbin.buildWindow(table, { prefix: 'form1-', onClose: function () { Quorbin.closeClicked(); } });
  Quorbin.main = built;
  var menu = Quorbin.buildMenu(layouts.menu);
  built.frame.insertBefore(menu, built.client);
  var place = document.getElementById('form1-place');
  place.textContent = '';
  place.appendChild(built.frame);
  Quorbin.windowElement = built.frame;

  built.controls.forEach(function (made, row) {
    if (!made) return;
    var hover = made.element;
    hover.addEventListener('mousemove', function (event) {
      if (event.target.closest('.classic-control') !== hover) return; // a child control's own
      Quorbin.event('QuorbinMouseMove', ['number', 'number', 'number'], [row, event.screenX, event.screenY]);
    });
    switch (made.control.kind) {
    case 'CheckBox':
      made.input.addEventListener('change', function () {
        Quorbin.event('QuorbinCheckBoxChanged', ['number', 'number'], [row, made.input.checked ? 1 : 0]);
      });
      break;
    case 'SpinEdit':
      made.input.addEventListener('input', function () {
        Quorbin.event('QuorbinSpinEditTextChanged', ['number', 'string'], [row, made.input.value]);
      });
      made.input.addEventListener('beforeinput', function (event) {
        // A typed character the desktop's rule refuses is not taken; a
        // paste is, as in the desktop faces.
        if (event.inputType !== 'insertText' || !event.data) return;
        var accepted = Quorbin.spinEditTyped();
        for (var i = 0; i < event.data.length; ++i)
          if (accepted.indexOf(event.data[i]) < 0) { event.preventDefault(); return; }
      });
      made.input.addEventListener('keydown', function (event) {
        if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
          event.preventDefault();
          Quorbin.event('QuorbinSpinEditStepped', ['number', 'number'], [row, event.key === 'ArrowUp' ? 1 : -1]);
        }
      });
      made.up.addEventListener('click', function () {
        Quorbin.event('QuorbinSpinEditStepped', ['number', 'number'], [row, 1]);
        made.input.focus();
      });
      made.down.addEventListener('click', function () {
        Quorbin.event('QuorbinSpinEditStepped', ['number', 'number'], [row, -1]);
        made.input.focus();
      });
      break;
    case 'BitBtn':
      made.element.addEventListener('click', function () { Quorbin.buttonClicked(row); });
      break;
    }
  });
  Quorbin.hint = built.controls[Quorbin.CONTROL.Label3].element;
  Quorbin.setWindowEnabled(false);
  built.frame.addEventListener('keydown', Quorbin.mainKeys);
};

// The characters a spin edit takes, for this browser's decimal separator.
Quorbin.spinEditTyped = function () {
  var separator = '.';
  try {
    separator = (1.5).toLocaleString(navigator.language || undefined).charAt(1);
  } catch (error) {
    separator = '.'; // a language tag the browser does not know: the point
  }
  var typed = Quorbin.layouts.spinEditTyped;
  return typed[separator] !== undefined ? typed[separator] : typed['.'];
};

Quorbin.buttonClicked = function (row) {
  var name = Quorbin.layouts.form1.controls[row].name;
  if (name === 'BitBtn1') Quorbin.closing = 'save';
  if (name === 'BitBtn2') Quorbin.closing = 'cancel';
  Quorbin.send({ type: 'event', name: 'QuorbinButtonClicked', types: ['number'], args: [row] },
               name === 'BitBtn1' ? 'Saving' : null);
};

Quorbin.closeClicked = function () {
  if (!Quorbin.drive) return;
  Quorbin.closing = 'cancel';
  Quorbin.viewCall('Close', []);
};

Quorbin.menuChosen = function (entry) {
  Quorbin.closeMenus();
  if (entry.commandName === 'SaveAndExit') Quorbin.closing = 'save';
  if (entry.commandName === 'QuitWithoutSaving') Quorbin.closing = 'cancel';
  if (!Quorbin.drive && entry.commandName !== 'ShowNote' && entry.commandName !== 'ShowAbout') return;
  if (!Quorbin.drive) { Quorbin.viewCall(entry.commandName, []); return; }
  Quorbin.send({ type: 'event', name: 'QuorbinMenuChosen', types: ['number'], args: [entry.command] },
               entry.commandName === 'SaveAndExit' ? 'Saving' : null);
};

Quorbin.buildMenu = function (entries) {
  var bar = document.createElement('div');
  bar.className = 'menu-bar';
  bar.setAttribute('role', 'menubar');
  Quorbin.menuItems = [];
  entries.forEach(function (entry, index) {
    if (entry.parent !== -1) return;
    var item = document.createElement('div');
    item.className = 'menu-item';
    item.dataset.name = entry.name;
    item.setAttribute('role', 'menuitem');
    var top = { entry: entry, element: item, letter: Quorbin.caption(item, entry.caption), children: [] };
    entries.forEach(function (child, childIndex) {
      if (child.parent !== index) return;
      var childItem = document.createElement('div');
      childItem.className = 'menu-item';
      childItem.dataset.name = child.name;
      childItem.setAttribute('role', 'menuitem');
      var made = { entry: child, element: childItem, letter: Quorbin.caption(childItem, child.caption) };
      childItem.addEventListener('click', function (event) { event.stopPropagation(); Quorbin.menuChosen(child); });
      top.children.push(made);
    });
    item.addEventListener('click', function (event) {
      event.stopPropagation();
      if (top.children.length) Quorbin.openMenu(top);
      else Quorbin.menuChosen(entry);
    });
    bar.appendChild(item);
    Quorbin.menuItems.push(top);
  });
  return bar;
};

Quorbin.openMenu = function (top) {
  var wasOpen = Quorbin.openedMenu === top;
  Quorbin.closeMenus();
  if (wasOpen) return;
  var popup = document.createElement('div');
  popup.className = 'menu-popup';
  popup.setAttribute('role', 'menu');
  popup.style.left = top.element.offsetLeft + 'px';
  top.children.forEach(function (child) { popup.appendChild(child.element); });
  top.element.parentNode.appendChild(popup);
  top.element.classList.add('open');
  Quorbin.openedMenu = top;
  Quorbin.openedPopup = popup;
  Quorbin.menuActive = 0;
  Quorbin.markMenu();
};

Quorbin.markMenu = function () {
  Quorbin.openedMenu.children.forEach(function (child, i) {
    child.element.classList.toggle('active', i === Quorbin.menuActive);
  });
};

Quorbin.closeMenus = function () {
  if (Quorbin.openedPopup) Quorbin.openedPopup.remove();
  if (Quorbin.openedMenu) Quorbin.openedMenu.element.classList.remove('open');
  Quorbin.openedMenu = Quorbin.openedPopup = null;
};

// The dialog keys of the window: Enter is OK (or the focused button), Esc
// Cancel, Alt+letter the control or menu with that accelerator; in an open
// menu the arrows, Enter and the entries' letters. Tab goes by the DOM's
// order, which is the table's tab order.
Quorbin.mainKeys = function (event) {
  if (Quorbin.openedMenu) {
    var children = Quorbin.openedMenu.children;
    var handled = true;
    if (event.key === 'Escape') Quorbin.closeMenus();
    else if (event.key === 'ArrowDown') { Quorbin.menuActive = (Quorbin.menuActive + 1) % children.length; Quorbin.markMenu(); }
    else if (event.key === 'ArrowUp') { Quorbin.menuActive = (Quorbin.menuActive + children.length - 1) % children.length; Quorbin.markMenu(); }
    else if (event.key === 'Enter') Quorbin.menuChosen(children[Quorbin.menuActive].entry);
    else {
      var chosen = children.find(function (c) { return c.letter === event.key.toLowerCase(); });
      if (chosen) Quorbin.menuChosen(chosen.entry);
      else handled = false;
    }
    if (handled) { event.preventDefault(); event.stopPropagation(); }
    return;
  }
  if (event.altKey && event.key.length === 1) {
    var letter = event.key.toLowerCase();
    var top = Quorbin.menuItems.find(function (m) { return m.letter === letter; });
    if (top) {
      event.preventDefault();
      if (top.children.length) Quorbin.openMenu(top); else Quorbin.menuChosen(top.entry);
      return;
    }
    var made = Quorbin.main.letters[letter];
    if (made) {
      event.preventDefault();
      if (made.control.kind === 'BitBtn') { made.element.focus(); made.element.click(); }
      else if (made.input) { made.input.focus(); if (made.control.kind === 'CheckBox') made.input.click(); }
    }
    return;
  }
  if (event.key === 'Enter') {
    var focused = document.activeElement;
    event.preventDefault();
    if (focused && focused.tagName === 'BUTTON' && focused.classList.contains('classic-control')) focused.click();
    else Quorbin.main.controls[Quorbin.CONTROL.BitBtn1].element.click();
  } else if (event.key === 'Escape') {
    event.preventDefault();
    Quorbin.main.controls[Quorbin.CONTROL.BitBtn2].element.click();
  }
};

Quorbin.setWindowEnabled = function (enabled) {
  Quorbin.main.frame.querySelectorAll('input, button').forEach(function (element) {
    if (element.closest('.title-bar')) return;
    element.disabled = !enabled;
  });
  Quorbin.main.frame.classList.toggle('idle', !enabled);
};

Quorbin.focusFirst = function () {
  var first = Quorbin.main.frame.querySelector('.classic-client input:not([disabled]), .classic-client button:not([disabled])');
  if (first) first.focus();
};

// ---------------------------------------------------- what the logic shows

Quorbin.viewCall = function (call, args) {
  var controls = Quorbin.main.controls;
  switch (call) {
  case 'ShowChecked':
    controls[args[0]].input.checked = args[1];
    break;
  case 'ShowSpinEditText':
    controls[args[0]].input.value = args[1];
    break;
  case 'ShowMenuDefault':
    Quorbin.showMenuDefault(args[0], args[1]);
    break;
  case 'ShowHint':
    Quorbin.hint.textContent = args[0];
    break;
  case 'ShowNote':
    Quorbin.showInformative(Quorbin.layouts.form2, 'form2-');
    break;
  case 'ShowAbout':
    Quorbin.showInformative(Quorbin.layouts.about, 'about-');
    break;
  case 'ShowError':
    Quorbin.endStep();
    Quorbin.closing = null;
    Quorbin.showError(args[0], args[1]);
    break;
  case 'AskYesNo':
    Quorbin.endStep();
    Quorbin.askYesNo(args[0], args[1]);
    break;
  case 'Close':
    Quorbin.windowClosed();
    break;
  }
};

Quorbin.showMenuDefault = function (entries, selected) {
  var group = Quorbin.main.controls[Quorbin.CONTROL.RadioGroup1];
  var focusedIndex = group.radios.findIndex(function (r) { return r.input === document.activeElement; });
  group.radios.forEach(function (r) { r.element.remove(); });
  group.radios = [];
  var places = entries.length === Quorbin.layouts.radioPlaces.length ? Quorbin.layouts.radioPlaces
                                                                      : Quorbin.layouts.radioPlacesShort;
  entries.forEach(function (text, index) {
    var element = document.createElement('div');
    element.className = 'classic-radio';
    var input = document.createElement('input');
    input.type = 'radio';
    input.name = 'form1-menu-default';
    input.id = 'form1-menu-default-' + index;
    input.checked = index === selected;
    input.disabled = !Quorbin.drive;
    // Only the selected entry is a tab stop, as in a classic radio group.
    input.tabIndex = (index === selected || (selected < 0 && index === 0)) ? 0 : -1;
    var label = document.createElement('label');
    label.htmlFor = input.id;
    label.textContent = text;
    element.appendChild(input);
    element.appendChild(label);
    var place = places[index] || places[places.length - 1];
    Quorbin.place(element, place);
    input.addEventListener('change', function () {
      if (input.checked) Quorbin.event('QuorbinMenuDefaultClicked', ['number'], [index]);
    });
    group.element.appendChild(element);
    group.radios.push({ element: element, input: input });
  });
  if (focusedIndex >= 0 && group.radios[Math.min(focusedIndex, group.radios.length - 1)])
    group.radios[Math.min(focusedIndex, group.radios.length - 1)].input.focus();
};

// ------------------------------------------------------------- the boxes

// A modal window over the page: the frame of the classic look, a body the
// caller fills. Focus stays inside while it is open.
Quorbin.modal = function (caption) {
  var layer = document.getElementById('modal-layer');
  var frame = document.createElement('div');
  frame.className = 'window modal-window';
  var title = document.createElement('div');
  title.className = 'title-bar';
  var titleText = document.createElement('div');
  titleText.className = 'title-bar-text';
  titleText.textContent = caption;
  title.appendChild(titleText);
  frame.appendChild(title);
  var body = document.createElement('div');
  frame.appendChild(body);
  layer.appendChild(frame);
  layer.hidden = false;
  var previous = document.activeElement;
  var box = {
    element: frame, body: body,
    close: function () {
      frame.remove();
      if (!layer.children.length) layer.hidden = true;
      if (previous && previous.focus && document.contains(previous)) previous.focus();
    }
  };
  return box;
};

Quorbin.messageBox = function (title, text, icon, buttons) {
  var box = Quorbin.modal(title);
  box.element.classList.add('message-box');
  var row = document.createElement('div');
  row.className = 'message-body';
  row.appendChild(Quorbin.messageIcon(icon));
  var words = document.createElement('div');
  words.className = 'message-text';
  words.textContent = text;
  row.appendChild(words);
  box.body.appendChild(row);
  var buttonRow = document.createElement('div');
  buttonRow.className = 'message-buttons';
  var made = buttons.map(function (b) {
    var button = document.createElement('button');
    button.type = 'button';
    button.textContent = b.caption;
    button.addEventListener('click', function () { box.close(); b.action(); });
    buttonRow.appendChild(button);
    return button;
  });
  box.body.appendChild(buttonRow);
  box.element.addEventListener('keydown', function (event) {
    event.stopPropagation();
    if (event.key === 'Escape') { event.preventDefault(); box.close(); buttons[buttons.length - 1].action(); }
    if (event.key === 'Enter') { event.preventDefault(); (document.activeElement.tagName === 'BUTTON' ? document.activeElement : made[0]).click(); }
  });
  made[0].focus();
  return box;
};

// The classic stop and question icons, drawn here: a red disc with a white
// cross, a white bubble with a blue question mark.
Quorbin.messageIcon = function (icon) {
  var canvas = document.createElement('canvas');
  canvas.width = canvas.height = 32;
  canvas.className = 'message-icon';
  var g = canvas.getContext('2d');
  if (icon === 'stop') {
    g.fillStyle = '#ff0000'; g.strokeStyle = '#800000';
    g.beginPath(); g.arc(16, 16, 14, 0, 2 * Math.PI); g.fill(); g.stroke();
    g.strokeStyle = '#ffffff'; g.lineWidth = 3;
    g.beginPath(); g.moveTo(10, 10); g.lineTo(22, 22); g.moveTo(22, 10); g.lineTo(10, 22); g.stroke();
  } else {
    g.fillStyle = '#ffffff'; g.strokeStyle = '#000000';
    g.beginPath(); g.ellipse(16, 14, 14, 11, 0, 0, 2 * Math.PI); g.fill(); g.stroke();
    g.fillStyle = '#0000ff'; g.font = 'bold 18px serif'; g.textAlign = 'center'; g.fillText('?', 16, 21);
  }
  return canvas;
};

Quorbin.showError = function (title, text) {
  Quorbin.messageBox(title, text, 'stop', [{ caption: 'OK', action: function () {} }]);
};

Quorbin.askYesNo = function (title, text) {
  Quorbin.messageBox(title, text, 'question', [
    { caption: 'Yes', action: function () {
      Quorbin.closing = 'save';
      Quorbin.send({ type: 'event', name: 'QuorbinAnswerYesAndSave', types: ['string'], args: [text] }, 'Saving');
    } },
    { caption: 'No', action: function () { Quorbin.closing = null; } }
  ]);
};

// The Note and About windows from their tables, closed by their OK button,
// Enter or Esc.
Quorbin.showInformative = function (table, prefix) {
  var box = Quorbin.modal(table.caption);
  var built = Quorbin.buildWindow(table, { prefix: prefix });
  // The modal's frame is the window; the table's client area goes inside it.
  box.body.appendChild(built.client);
  box.element.dataset.name = table.name;
  var ok = built.controls.find(function (made) { return made && made.control.kind === 'BitBtn'; });
  var close = function () { box.close(); };
  ok.element.addEventListener('click', close);
  box.element.addEventListener('keydown', function (event) {
    event.stopPropagation();
    if (event.key === 'Enter' || event.key === 'Escape') { event.preventDefault(); close(); }
  });
  ok.element.focus();
};

// --------------------------------------------------------------- opening

Quorbin.isSystemFileName = function (name) {
  return name.toUpperCase() === 'MSDOS.SYS';
};

Quorbin.showStatus = function (text, refused) {
  var status = document.getElementById('status');
  status.textContent = text;
  status.classList.toggle('refused', !!refused);
};

Quorbin.resetDownloads = function () {
  document.getElementById('downloads').textContent = '';
};

Quorbin.offerDownload = function (blob, name, text) {
  var link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.textContent = text || ('Download ' + name);
  document.getElementById('downloads').appendChild(link);
  return link;
};

// A file the user gave, with the handle the browser lent for writing it in
// place when there is one: the picker, a drop in a browser that lends
// handles, and the tests' handles all come here.
Quorbin.openFile = async function (file, handle) {
  if (!Quorbin.layouts) return;
  Quorbin.resetDownloads();
  Quorbin.closing = null;
  if (Quorbin.isSystemFileName(file.name)) {
    Quorbin.drive = { kind: 'lone', name: file.name, handle: handle || null, folderHandle: null,
                      file: file, files: [{ name: file.name, file: file }] };
    Quorbin.send({ type: 'lone', files: Quorbin.drive.files, folderName: null, systemName: file.name }, 'Reading');
    return;
  }
  Quorbin.drive = { kind: 'image', name: file.name, file: file, handle: handle || null,
                    lastModified: file.lastModified };
  Quorbin.send({ type: 'look', file: file, name: file.name }, 'Reading');
};

// A folder lent with its handle: its MSDOS.SYS, with the copies beside it,
// which the save keeps there as the desktop program does.
Quorbin.openFolder = async function (folderHandle) {
  Quorbin.resetDownloads();
  Quorbin.closing = null;
  var files = [];
  var systemName = null;
  for await (var entry of folderHandle.values()) {
    if (entry.kind !== 'file') continue;
    var upper = entry.name.toUpperCase();
    if (upper === 'MSDOS.SYS' || upper === 'MSDOS.BAK' || upper === 'MSDOS.INI') {
      files.push({ name: upper, file: await entry.getFile() });
      if (upper === 'MSDOS.SYS') systemName = upper;
    }
  }
  Quorbin.drive = { kind: 'lone', name: folderHandle.name, folderHandle: folderHandle, handle: null,
                    files: files, file: null };
  Quorbin.send({ type: 'lone', files: files, folderName: folderHandle.name, systemName: systemName || 'MSDOS.SYS' }, 'Reading');
};

// Writing is asked for at once, while the user's pick or drop still counts
// as their act; a handle the user will not let be written is saved as a
// download instead.
Quorbin.writableHandle = async function (handle) {
  if (!handle.queryPermission) return handle;
  var mode = { mode: 'readwrite' };
  if (await handle.queryPermission(mode) === 'granted') return handle;
  try {
    return await handle.requestPermission(mode) === 'granted' ? handle : null;
  } catch (error) {
    return null; // no prompt without the user's act: saved as a download
  }
};

Quorbin.openHandle = async function (handle) {
  var writable = await Quorbin.writableHandle(handle);
  if (handle.kind === 'directory') {
    if (!writable) { Quorbin.showStatus('The folder ' + handle.name + ' may not be written; nothing was opened.', true); return; }
    return Quorbin.openFolder(handle);
  }
  return Quorbin.openFile(await handle.getFile(), writable);
};

Quorbin.looked = function (look) {
  if (look.refusal) { Quorbin.refused(look.refusal); return; }
  // A new window for each drive, as each run of the desktop program makes:
  // the logic shows only what differs from a new window's state.
  Quorbin.buildMainWindow();
  if (look.folder) {
    Quorbin.send({ type: 'open', path: look.folder, isImage: false, partition: 0 }, 'Reading');
    return;
  }
  var holding = look.listing.partitions.filter(function (p) { return p.systemFile === 'Held'; });
  if (holding.length > 1) { Quorbin.choosePartition(look, holding); return; }
  Quorbin.send({ type: 'open', path: look.image, isImage: true, partition: 0 }, 'Reading');
};

// Several FAT volumes hold MSDOS.SYS: the user picks one, as --partition
// does; the one the desktop program takes by itself comes first selected.
Quorbin.choosePartition = function (look, holding) {
  var box = Quorbin.modal('Quorbin');
  box.element.classList.add('partition-box');
  var text = document.createElement('div');
  text.className = 'message-body';
  text.textContent = Quorbin.drive.name + ' holds MSDOS.SYS on more than one partition. Which one is the boot drive?';
  box.body.appendChild(text);
  var list = document.createElement('div');
  list.className = 'partition-list';
  holding.forEach(function (p) {
    var row = document.createElement('div');
    row.className = 'field-row';
    var input = document.createElement('input');
    input.type = 'radio';
    input.name = 'partition';
    input.id = 'partition-' + p.number;
    input.value = p.number;
    input.checked = p.opened || (!holding.some(function (q) { return q.opened; }) && p === holding[0]);
    var label = document.createElement('label');
    label.htmlFor = input.id;
    label.textContent = 'Partition ' + p.number + (p.label ? ' (' + p.label.trim() + ')' : '') + ', ' +
      Quorbin.megabytes(p.length) + (p.active ? ', active' : '');
    row.appendChild(input);
    row.appendChild(label);
    list.appendChild(row);
  });
  box.body.appendChild(list);
  var buttons = document.createElement('div');
  buttons.className = 'message-buttons';
  var ok = document.createElement('button');
  ok.textContent = 'OK';
  var cancel = document.createElement('button');
  cancel.textContent = 'Cancel';
  buttons.appendChild(ok);
  buttons.appendChild(cancel);
  box.body.appendChild(buttons);
  var choose = function () {
    var picked = list.querySelector('input:checked');
    box.close();
    Quorbin.send({ type: 'open', path: look.image, isImage: true, partition: Number(picked.value) }, 'Reading');
  };
  var leave = function () { box.close(); Quorbin.dropDrive('No partition was chosen; nothing was written.'); };
  ok.addEventListener('click', choose);
  cancel.addEventListener('click', leave);
  box.element.addEventListener('keydown', function (event) {
    event.stopPropagation();
    if (event.key === 'Enter') { event.preventDefault(); choose(); }
    if (event.key === 'Escape') { event.preventDefault(); leave(); }
  });
  list.querySelector('input:checked').focus();
};

Quorbin.refused = function (text) {
  Quorbin.showStatus(text, true);
  document.body.dataset.state = 'refused';
  Quorbin.showError(Quorbin.layouts.title, text);
  Quorbin.dropDrive(null);
};

Quorbin.dropDrive = function (status) {
  Quorbin.send({ type: 'drop' });
  Quorbin.drive = null;
  Quorbin.setWindowEnabled(false);
  if (status) Quorbin.showStatus(status);
};

// ----------------------------------------------------------------- saving

Quorbin.windowClosed = function () {
  if (Quorbin.closing === 'save') {
    Quorbin.closing = null;
    Quorbin.send({ type: 'changes' }, 'Writing');
    return;
  }
  Quorbin.closing = null;
  Quorbin.endStep();
  var name = Quorbin.drive ? Quorbin.drive.name : '';
  document.body.dataset.state = 'closed';
  Quorbin.dropDrive('Closed ' + name + ' without saving; nothing was written.');
};

Quorbin.saveFailed = function (text) {
  Quorbin.endStep();
  document.body.dataset.state = 'saveFailed';
  Quorbin.showError(Quorbin.layouts.title, 'Unable to write ' + (Quorbin.drive ? Quorbin.drive.name : '') +
                    '. Nothing was written.\n' + text);
  Quorbin.dropDrive('Nothing was written: ' + text);
};

Quorbin.saved = function (text) {
  Quorbin.endStep();
  document.body.dataset.state = 'saved';
  Quorbin.dropDrive(text);
};

Quorbin.writeChanges = async function (message) {
  var drive = Quorbin.drive;
  Quorbin.beginStep('Writing');
  if (message.image) {
    var changes = message.image;
    if (drive.handle && drive.handle.createWritable)
      return Quorbin.saved(await QuorbinSave.inPlace(drive, changes));
    var blob = QuorbinSave.assembled(drive.file, changes);
    Quorbin.offerDownload(blob, drive.name, 'Download the edited ' + drive.name);
    var link = document.querySelector('#downloads a:last-child');
    link.click();
    return Quorbin.saved('This browser cannot write ' + drive.name + ' in place: the edited image is offered ' +
                         'as a download. Put it in place of the old one.');
  }
  return Quorbin.saved(await QuorbinSave.loneFiles(drive, message.files));
};

// The kinds of image the page opens: those the core's own engines read.
Quorbin.ownImageKinds = function () {
  return Quorbin.layouts ? Quorbin.layouts.imageKinds.filter(function (kind) { return kind.own; }) : [];
};

// ------------------------------------------------------------- the start

Quorbin.wireOpening = function () {
  document.addEventListener('click', function () { Quorbin.closeMenus(); });
  var input = document.getElementById('open-input');
  input.addEventListener('change', function () {
    if (input.files.length) Quorbin.openFile(input.files[0], null);
    input.value = '';
  });
  var picker = document.getElementById('open-picker');
  var folder = document.getElementById('open-folder');
  if (!window.showOpenFilePicker) picker.hidden = true;
  if (!window.showDirectoryPicker) folder.hidden = true;
  picker.addEventListener('click', async function () {
    try {
      var extensions = ['.sys'];
      Quorbin.ownImageKinds().forEach(function (kind) {
        kind.extensions.forEach(function (e) { extensions.push('.' + e); });
      });
      var handles = await window.showOpenFilePicker({
        multiple: false,
        types: [{ description: 'Disk images and MSDOS.SYS', accept: { 'application/octet-stream': extensions } }]
      });
      await Quorbin.openHandle(handles[0]);
    } catch (error) {
      if (error.name !== 'AbortError') Quorbin.showStatus(String(error.message || error), true);
    }
  });
  folder.addEventListener('click', async function () {
    try {
      await Quorbin.openFolder(await window.showDirectoryPicker({ mode: 'readwrite' }));
    } catch (error) {
      if (error.name !== 'AbortError') Quorbin.showStatus(String(error.message || error), true);
    }
  });
  document.addEventListener('dragover', function (event) {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', function () { document.body.classList.remove('dragging'); });
  document.addEventListener('drop', async function (event) {
    event.preventDefault();
    document.body.classList.remove('dragging');
    var item = event.dataTransfer.items && event.dataTransfer.items[0];
    // The handle, where the browser lends one, lets the save write in place.
    var handlePromise = item && item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
    var file = event.dataTransfer.files[0];
    var handle = handlePromise ? await handlePromise.catch(function () { return null; }) : null;
    if (handle) await Quorbin.openHandle(handle);
    else if (file) await Quorbin.openFile(file, null);
  });
};

Quorbin.wireOpening();
Quorbin.startEngine();
