// Reads a JSON array of address texts on stdin and prints a JSON array with, for each one, the
// platform's WHATWG URL parser's serialisation (href), or null when it refuses the address.
let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (d) => (input += d));
process.stdin.on('end', () => {
  const hrefs = JSON.parse(input).map((text) => {
    try {
      return new URL(text).href;
    } catch {
      return null;
    }
  });
  process.stdout.write(JSON.stringify(hrefs));
});
