// The engine's side of the page: the worker's messages from the page's
// window, turned into calls of the engine's entry points, and the window
// logic's calls sent back. Runs inside the worker, before the engine starts.
var QuorbinWorker = {
  ready: false,
  queue: [],
  image: null,      // {folder, name, state} of the mounted image
  drive: null,      // the folder in the engine's files that holds a lone system file
  readSince: 0,     // bytes read from the user's file since the last progress message
  lastProgress: 0,

  post: function (message, transfer) { self.postMessage(message, transfer || []); },

  // Tells the page how far a long step has come, at most ten times a second.
  heardRead: function (bytes) {
    QuorbinWorker.readSince += bytes;
    var now = Date.now();
    if (now - QuorbinWorker.lastProgress >= 100) {
      QuorbinWorker.lastProgress = now;
      QuorbinWorker.post({ type: 'progress', bytes: QuorbinWorker.readSince });
    }
  },

  call: function (name, returns, types, args) {
    return Module.ccall(name, returns, types, args);
  },

  dropDrive: function () {
    QuorbinWorker.call('QuorbinClose', null, [], []);
    if (QuorbinWorker.image) {
      QuorbinSlices.unmount(QuorbinWorker.image.folder, QuorbinWorker.image.name);
      QuorbinWorker.image = null;
    }
    if (QuorbinWorker.drive) {
      var folder = QuorbinWorker.drive;
      FS.readdir(folder).forEach(function (name) {
        if (name !== '.' && name !== '..') FS.unlink(folder + '/' + name);
      });
      QuorbinWorker.drive = null;
    }
  },

  handlers: {
    // A disk image or any file but the system file: mounted in slices,
    // then looked at as the desktop program looks at its argument.
    look: function (message) {
      QuorbinWorker.dropDrive();
      var folder = '/image';
      QuorbinWorker.readSince = 0;
      var state = QuorbinSlices.mount(folder, message.name, message.file, QuorbinWorker.heardRead);
      QuorbinWorker.image = { folder: folder, name: message.name, state: state };
      FS.chdir(folder);
      var look = JSON.parse(QuorbinWorker.call('QuorbinLookAt', 'string', ['string'], [message.name]));
      QuorbinWorker.post({ type: 'looked', look: look });
    },
    // The system file alone, with the copies beside it when the page has
    // its folder: small files, copied whole into the engine's own files.
    lone: function (message) {
      QuorbinWorker.dropDrive();
      var folder = '/' + (message.folderName || 'drive');
      try { FS.mkdir(folder); } catch (e) { /* there already, emptied by dropDrive */ }
      var reader = new FileReaderSync();
      message.files.forEach(function (entry) {
        FS.writeFile(folder + '/' + entry.name, new Uint8Array(reader.readAsArrayBuffer(entry.file)));
      });
      QuorbinWorker.drive = folder;
      FS.chdir('/');
      var look = JSON.parse(QuorbinWorker.call('QuorbinLookAt', 'string', ['string'], [folder + '/' + message.systemName]));
      QuorbinWorker.post({ type: 'looked', look: look });
    },
    open: function (message) {
      QuorbinWorker.readSince = 0;
      var refusal = QuorbinWorker.call('QuorbinOpen', 'string', ['string', 'number', 'number'],
                                       [message.path, message.isImage ? 1 : 0, message.partition || 0]);
      QuorbinWorker.post({ type: 'opened', refusal: refusal });
    },
    event: function (message) {
      QuorbinWorker.call(message.name, null, message.types, message.args);
      QuorbinWorker.post({ type: 'eventDone', id: message.id });
    },
    // What the page must write after a save: the image's changed runs, or
    // the files of the lone system file's folder.
    changes: function () {
      if (QuorbinWorker.image) {
        var changes = QuorbinSlices.changes(QuorbinWorker.image.state);
        QuorbinWorker.post({ type: 'changes', image: changes },
                           changes.runs.map(function (run) { return run.bytes.buffer; }));
      } else {
        var folder = QuorbinWorker.drive;
        var files = FS.readdir(folder).filter(function (name) { return name !== '.' && name !== '..'; })
          .map(function (name) { return { name: name, bytes: FS.readFile(folder + '/' + name) }; });
        QuorbinWorker.post({ type: 'changes', files: files });
      }
    },
    drop: function () {
      QuorbinWorker.dropDrive();
      QuorbinWorker.post({ type: 'dropped' });
    },
    // Answered after every message sent before it: the tests wait so.
    ping: function () {
      QuorbinWorker.post({ type: 'pong' });
    },
    memory: function () {
      QuorbinWorker.post({ type: 'memory', bytes: wasmMemory.buffer.byteLength });
    }
  },

  handle: function (message) {
    try {
      QuorbinWorker.handlers[message.type](message);
    } catch (error) {
      // The page shows it in the error box: nothing of it is swallowed here.
      QuorbinWorker.post({ type: 'failed', during: message.type, text: String(error && error.message || error) });
    }
  }
};

// The window logic's calls, from the web face's view.
function quorbinPostView(json) {
  QuorbinWorker.post({ type: 'view', view: JSON.parse(json) });
}

self.onmessage = function (event) {
  if (QuorbinWorker.ready) QuorbinWorker.handle(event.data);
  else QuorbinWorker.queue.push(event.data);
};

Module['onRuntimeInitialized'] = function () {
  QuorbinWorker.ready = true;
  QuorbinWorker.post({ type: 'ready', layouts: JSON.parse(QuorbinWorker.call('QuorbinLayouts', 'string', [], [])) });
  QuorbinWorker.queue.splice(0).forEach(QuorbinWorker.handle);
};
// Messages of the engine itself go to the page's console.
Module['print'] = function (text) { QuorbinWorker.post({ type: 'log', text: text }); };
Module['printErr'] = function (text) { QuorbinWorker.post({ type: 'log', text: text }); };
