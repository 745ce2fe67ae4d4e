// The save's writing, once the engine has saved into its view of the file:
// in place where the browser lends a writable handle, else as a download.
'use strict';

var QuorbinSave = {
  // Only the changed runs are written, into the browser's swap copy of the
  // file, which replaces the file at close: whole, or not at all when
  // anything fails before.
  inPlace: async function (drive, changes) {
    var current = await drive.handle.getFile();
    if (current.size !== changes.originalSize || current.lastModified !== drive.lastModified)
      throw new Error(drive.name + ' changed on disk since it was opened');
    var writable = await drive.handle.createWritable({ keepExistingData: true });
    var written = 0;
    try {
      for (var i = 0; i < changes.runs.length; ++i) {
        var run = changes.runs[i];
        await writable.write({ type: 'write', position: run.position, data: run.bytes });
        written += run.bytes.length;
      }
      if (changes.size !== changes.originalSize) await writable.truncate(changes.size);
      await writable.close();
    } catch (error) {
      // The swap copy goes; the file stays as it was.
      await writable.abort().catch(function () { /* already gone with the failed write */ });
      throw error;
    }
    return 'Saved ' + drive.name + ' in place: ' + written + ' bytes in ' + changes.runs.length +
           ' changed runs written.';
  },

  // The edited image as slices of the original file with the changed runs
  // between them: the browser reads the slices from the file when the
  // download is written, so the image is never copied whole into memory.
  // Past the original's end, what no run covers is zeros, as in the file
  // written in place (an engine that grows the file to a cluster's boundary
  // leaves such a gap).
  assembled: function (file, changes) {
    var parts = [];
    var at = 0;
    var originalEnd = Math.min(changes.originalSize, changes.size);
    var upTo = function (end) {
      if (at < Math.min(end, originalEnd)) parts.push(file.slice(at, Math.min(end, originalEnd)));
      var zerosFrom = Math.max(at, originalEnd);
      if (end > zerosFrom) parts.push(new Uint8Array(end - zerosFrom));
    };
    changes.runs.forEach(function (run) {
      upTo(run.position);
      parts.push(run.bytes);
      at = run.position + run.bytes.length;
    });
    upTo(changes.size);
    return new Blob(parts, { type: 'application/octet-stream' });
  },

  // A lone system file: with its folder lent, the copies the save keeps go
  // there first and the system file last, each replaced whole; without it,
  // no copy can be kept: the page says so and offers the previous text.
  loneFiles: async function (drive, files) {
    var byName = {};
    files.forEach(function (f) { byName[f.name.toUpperCase()] = f.bytes; });
    var system = byName['MSDOS.SYS'];
    if (!system) throw new Error('the engine kept no MSDOS.SYS');
    if (drive.folderHandle) {
      var order = ['MSDOS.BAK', 'MSDOS.INI', 'MSDOS.SYS'].filter(function (n) { return byName[n]; });
      for (var i = 0; i < order.length; ++i)
        await QuorbinSave.replaceFile(drive.folderHandle, order[i], byName[order[i]]);
      return 'Saved MSDOS.SYS in ' + drive.name + ', with ' +
             order.filter(function (n) { return n !== 'MSDOS.SYS'; }).join(' and ') + ' beside it.';
    }
    var previous = drive.files[0].file;
    Quorbin.offerDownload(previous, 'MSDOS-previous.SYS', 'Download the previous MSDOS.SYS');
    if (drive.handle && drive.handle.createWritable) {
      var writable = await drive.handle.createWritable();
      try {
        await writable.write(system);
        await writable.close();
      } catch (error) {
        await writable.abort().catch(function () { /* already gone with the failed write */ });
        throw error;
      }
      return 'Saved ' + drive.name + ' in place. No copies (MSDOS.BAK, MSDOS.INI) are kept: the page was ' +
             'given the file without its folder. Its previous text is offered for download.';
    }
    Quorbin.offerDownload(new Blob([system]), 'MSDOS.SYS', 'Download the edited MSDOS.SYS').click();
    return 'This browser cannot write ' + drive.name + ' in place: the edited file is offered as a download. ' +
           'No copies (MSDOS.BAK, MSDOS.INI) are kept; the previous text is offered for download too.';
  },

  replaceFile: async function (folder, name, bytes) {
    var handle = await folder.getFileHandle(name, { create: true });
    var writable = await handle.createWritable();
    try {
      await writable.write(bytes);
      await writable.close();
    } catch (error) {
      await writable.abort().catch(function () { /* already gone with the failed write */ });
      throw error;
    }
  }
};
