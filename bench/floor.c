/* The floor for the start-up benchmark: the least a program can do to make
 * the calculator's system calls for a scripted run (one read of the whole
 * input, then the six writes), using raw system calls and nothing of the C
 * or C++ library's streams. */
#include <sys/syscall.h>
#include <unistd.h>

static void put(const char *text, unsigned long size) {
  syscall(SYS_write, 1, text, size);
}

#define PUT(literal) put(literal, sizeof literal - 1)

int main(void) {
  static char input[4096];
  PUT("Welcome to Trenvik, by Brisander!\n"
      "Use it to calculate what bitrate you should set the encoder to,\n"
      "but remember to cut some slack as DivX varies in size\n"
      "based upon the image displayed.\n"
      "I have guides at Brisander's Rip Guides (https://guides.example.org/)\n"
      "and can be reached at brisander@example.com\n\n"
      "PLEASE NOTE THAT IT IS NOT MY RESPONSABILITY\n"
      "IF THIS CALCULATOR IS USED FOR ILLEGAL PURPOSES!\n\n\n"
      "-----------------------\n\nVideo info\nHours: ");
  syscall(SYS_read, 0, input, sizeof input);
  PUT("Minutes: ");
  PUT("Seconds: ");
  PUT("\nAudio info\nBitrate (MP3): ");
  PUT("\nMegabytes you want to make the rip for: ");
  PUT("\n\n************************\n"
      "DivX Video bitrate should be set to 933 kbps, but cut it some slack!\n"
      "************************\n\n\n\n"
      "..........::::::::::Thanks for using!::::::::::..........\n"
      "Version 1.0\n\nQ to quit.\n");
  return 0;
}
