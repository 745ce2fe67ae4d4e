// The two requests of Linux's FAT driver that the file services ask first,
// with the kernel's numbers, for the page's build, whose C library has no
// kernel headers. The page's files are not on a FAT driver: the requests
// fail as on any other file system, and the attributes go by the record
// the services keep elsewhere.
#pragma once

#include <sys/ioctl.h>

#include <stdint.h>

#define FAT_IOCTL_GET_ATTRIBUTES _IOR('r', 0x10, uint32_t)
#define FAT_IOCTL_SET_ATTRIBUTES _IOW('r', 0x11, uint32_t)
