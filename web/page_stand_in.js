// A stand-in for the page's side of the stream buffers (Module.trenvikPage),
// for the unit tests under node. It hands out the input a test gave it, in
// chunks of at most the capacity asked for, as the page does, and keeps
// every read and write for the test to look at.
Module.trenvikPage = {
  input: new Uint8Array(0),
  reads: [], // [capacity, chunk length] of each read, in order
  writes: [], // [channel, bytes] of each write, in order
  endings: [], // every status the page was told

  reset(bytes) {
    this.input = bytes.slice();
    this.reads = [];
    this.writes = [];
    this.endings = [];
  },

  async readChunk(capacity) {
    // A stream that goes on reading after the end would wait for ever on
    // the page; here it would spin, so it stops the test instead.
    const ends = this.reads.filter(([, length]) => length === 0).length;
    if (ends > 100) {
      throw new Error('the stream reads on after the end of input');
    }
    // The page hands a line over only once it has one, never at once.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const length = Math.min(capacity, this.input.length);
    const chunk = this.input.subarray(0, length);
    this.input = this.input.subarray(length);
    this.reads.push([capacity, length]);
    return chunk;
  },

  write(channel, bytes) {
    this.writes.push([channel, bytes.slice()]);
  },

  ended(status) {
    this.endings.push(status);
  },
};
