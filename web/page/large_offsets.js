// Reads, writes and truncations past 2 GB. Emscripten 3.1.6's own pread,
// pwrite and ftruncate take only the low 32 bits of the 64-bit offset (the
// high half is only asserted zero, and not at all in an optimised build):
// a volume past 2 GB of an image would be read from the wrong place. These
// take both halves. Like the originals, a file system error is returned as
// its errno, any other exception goes on.
mergeInto(LibraryManager.library, {
  $quorbinOffset: function (low, high) {
    return high * 0x100000000 + (low >>> 0);
  },

  fd_pread__deps: ['$SYSCALLS', '$FS', '$quorbinOffset'],
  fd_pread: function (fd, iov, iovcnt, {{{ defineI64Param('offset') }}}, pnum) {
    {{{ receiveI64ParamAsI32s('offset') }}}
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      var num = SYSCALLS.doReadv(stream, iov, iovcnt, quorbinOffset(offset_low, offset_high));
      {{{ makeSetValue('pnum', 0, 'num', 'i32') }}};
      return 0;
    } catch (e) {
      if (!(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
  },

  fd_pwrite__deps: ['$SYSCALLS', '$FS', '$quorbinOffset'],
  fd_pwrite: function (fd, iov, iovcnt, {{{ defineI64Param('offset') }}}, pnum) {
    {{{ receiveI64ParamAsI32s('offset') }}}
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      var num = SYSCALLS.doWritev(stream, iov, iovcnt, quorbinOffset(offset_low, offset_high));
      {{{ makeSetValue('pnum', 0, 'num', 'i32') }}};
      return 0;
    } catch (e) {
      if (!(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
  },

  __syscall_ftruncate64__deps: ['$FS', '$quorbinOffset'],
  __syscall_ftruncate64: function (fd, low, high) {
    try {
      FS.ftruncate(fd, quorbinOffset(low, high));
      return 0;
    } catch (e) {
      if (!(e instanceof FS.ErrnoError)) throw e;
      return -e.errno;
    }
  }
});
