// Reads a JSON array of address texts on stdin and prints a JSON array of booleans: whether the
// platform's WHATWG URL parser accepts each one.
let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (d) => (input += d));
process.stdin.on('end', () => {
  const verdicts = JSON.parse(input).map((text) => {
    try {
      new URL(text);
      return true;
    } catch {
      return false;
    }
  });
  process.stdout.write(JSON.stringify(verdicts));
});
