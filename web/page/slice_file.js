// The user's file as a file of the engine's file system, read in slices on
// demand and never loaded whole: a 2 GB image costs the pages the engine
// reads, not 2 GB. Reads come from the File the page was given, through
// FileReaderSync (the engine runs in a worker, where a read may wait);
// writes stay here as changed blocks, over the file's own bytes, until the
// page saves them: in place, or as a download built of slices of the
// original and these blocks.
var QuorbinSlices = {
  BLOCK: 4096,           // a changed block, the unit of what a save writes
  WINDOW: 64 * 1024,     // what one read of the user's file fetches
  WINDOWS_KEPT: 32,      // windows kept for the next reads, newest last
  files: {},             // path -> state of a mounted file

  // Puts `file` at `path` (a folder of the engine's file system, then the
  // name), for reading and writing. `onRead(bytes)` hears of reads.
  mount: function (folder, name, file, onRead) {
    try { FS.mkdir(folder); } catch (e) { /* there already: one file at a time is mounted */ }
    var parent = FS.lookupPath(folder).node;
    var node = FS.createNode(parent, name, 0x8000 | 0x1b6 /* regular, rw-rw-rw- */, 0);
    var state = {
      file: file, size: file.size, originalSize: file.size, node: node,
      changed: new Map(), windows: new Map(), reader: new FileReaderSync(),
      onRead: onRead || function () {}, mtime: new Date(file.lastModified || 0)
    };
    node.quorbinState = state;
    node.node_ops = QuorbinSlices.nodeOps;
    node.stream_ops = QuorbinSlices.streamOps;
    QuorbinSlices.files[folder + '/' + name] = state;
    return state;
  },

  unmount: function (folder, name) {
    var path = folder + '/' + name;
    var state = QuorbinSlices.files[path];
    if (!state) return;
    FS.hashRemoveNode(state.node);
    delete QuorbinSlices.files[path];
  },

  // The original file's bytes [start, end) as a Uint8Array, from the kept
  // windows or by reading the window that holds them.
  readOriginal: function (state, start, end, target, targetOffset) {
    var W = QuorbinSlices.WINDOW;
    var position = start;
    while (position < end) {
      var windowStart = Math.floor(position / W) * W;
      var window = state.windows.get(windowStart);
      if (window) {
        state.windows.delete(windowStart); // kept as the newest
      } else {
        var windowEnd = Math.min(windowStart + W, state.originalSize);
        window = new Uint8Array(state.reader.readAsArrayBuffer(state.file.slice(windowStart, windowEnd)));
        if (window.length !== windowEnd - windowStart)
          throw new FS.ErrnoError(29 /* EIO */);
        state.onRead(window.length);
        if (state.windows.size >= QuorbinSlices.WINDOWS_KEPT)
          state.windows.delete(state.windows.keys().next().value);
      }
      state.windows.set(windowStart, window);
      var from = position - windowStart;
      var count = Math.min(end, windowStart + window.length) - position;
      target.set(window.subarray(from, from + count), targetOffset + (position - start));
      position += count;
    }
  },

  // Bytes [position, position + length) as the engine sees them now.
  read: function (state, target, targetOffset, length, position) {
    var B = QuorbinSlices.BLOCK;
    var end = Math.min(position + length, state.size);
    var at = position;
    while (at < end) {
      var blockStart = Math.floor(at / B) * B;
      var blockEnd = Math.min(blockStart + B, end);
      var block = state.changed.get(blockStart);
      if (block) {
        target.set(block.subarray(at - blockStart, blockEnd - blockStart), targetOffset + (at - position));
      } else {
        var originalEnd = Math.min(blockEnd, state.originalSize);
        if (originalEnd > at)
          QuorbinSlices.readOriginal(state, at, originalEnd, target, targetOffset + (at - position));
        if (blockEnd > originalEnd) // grown past the original end, never written: zeros
          target.fill(0, targetOffset + (Math.max(at, originalEnd) - position), targetOffset + (blockEnd - position));
      }
      at = blockEnd;
    }
    return Math.max(0, end - position);
  },

  write: function (state, source, sourceOffset, length, position) {
    var B = QuorbinSlices.BLOCK;
    var end = position + length;
    var at = position;
    while (at < end) {
      var blockStart = Math.floor(at / B) * B;
      var blockEnd = Math.min(blockStart + B, end);
      var block = state.changed.get(blockStart);
      if (!block) {
        block = new Uint8Array(B);
        var known = Math.min(blockStart + B, state.size);
        if (known > blockStart)
          QuorbinSlices.read(state, block, 0, known - blockStart, blockStart);
        state.changed.set(blockStart, block);
      }
      block.set(source.subarray(sourceOffset + (at - position), sourceOffset + (blockEnd - position)), at - blockStart);
      at = blockEnd;
    }
    if (end > state.size) state.size = end;
    state.mtime = new Date();
    return length;
  },

  truncate: function (state, size) {
    var B = QuorbinSlices.BLOCK;
    if (size < state.size) {
      // Bytes past the new end read as zeros if the file grows again.
      var lastStart = Math.floor(size / B) * B;
      state.changed.forEach(function (block, start) {
        if (start > lastStart || (start === lastStart && size === lastStart)) state.changed.delete(start);
        else if (start === lastStart) block.fill(0, size - start);
      });
      if (size < state.originalSize) {
        // The original's bytes past the end are gone: keep the kept part of
        // the last block as changed, and read nothing of the original beyond.
        if (size % B && !state.changed.has(lastStart)) {
          var block = new Uint8Array(B);
          QuorbinSlices.read(state, block, 0, size - lastStart, lastStart);
          state.changed.set(lastStart, block);
        }
        state.originalSize = size;
        state.windows.clear();
      }
    }
    state.size = size;
    state.mtime = new Date();
  },

  // What a save must write: runs of changed bytes, in order, and the
  // file's new length.
  changes: function (state) {
    var B = QuorbinSlices.BLOCK;
    var starts = Array.from(state.changed.keys()).sort(function (a, b) { return a - b; });
    var runs = [];
    for (var i = 0; i < starts.length;) {
      var j = i;
      while (j + 1 < starts.length && starts[j + 1] === starts[j] + B) ++j;
      var start = starts[i];
      var end = Math.min(starts[j] + B, state.size);
      var bytes = new Uint8Array(end - start);
      for (var k = i; k <= j; ++k) {
        var block = state.changed.get(starts[k]);
        bytes.set(block.subarray(0, Math.min(B, end - starts[k])), starts[k] - start);
      }
      runs.push({ position: start, bytes: bytes });
      i = j + 1;
    }
    return { runs: runs, size: state.size, originalSize: state.file.size };
  },

  nodeOps: {
    getattr: function (node) {
      var state = node.quorbinState;
      return {
        dev: 1, ino: node.id, mode: node.mode, nlink: 1, uid: 0, gid: 0, rdev: 0,
        size: state.size, atime: state.mtime, mtime: state.mtime, ctime: state.mtime,
        blksize: 4096, blocks: Math.ceil(state.size / 4096)
      };
    },
    setattr: function (node, attr) {
      if (attr.mode !== undefined) node.mode = attr.mode;
      if (attr.size !== undefined) QuorbinSlices.truncate(node.quorbinState, attr.size);
    }
  },

  streamOps: {
    read: function (stream, buffer, offset, length, position) {
      return QuorbinSlices.read(stream.node.quorbinState, buffer, offset, length, position);
    },
    write: function (stream, buffer, offset, length, position) {
      return QuorbinSlices.write(stream.node.quorbinState, buffer, offset, length, position);
    },
    llseek: function (stream, offset, whence) {
      var position = offset;
      if (whence === 1) position += stream.position;
      else if (whence === 2) position += stream.node.quorbinState.size;
      if (position < 0) throw new FS.ErrnoError(28 /* EINVAL */);
      return position;
    }
  }
};
