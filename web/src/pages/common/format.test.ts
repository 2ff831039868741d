import { formatCount, formatDuration, formatPercent, formatSeconds, formatTime } from "./format";

it.each([
  [999, "999ms"],
  [1000, "1.0s"],
  [1500, "1.5s"],
  [61200, "61.2s"],
  [0, "0ms"],
  [null, "—"],
  [undefined, "—"],
])("formatDuration(%s) is %s", (ms, text) => {
  expect(formatDuration(ms)).toBe(text);
});

it.each([
  [0, "0.0s"],
  [999, "1.0s"],
  [12345, "12.3s"],
  [null, "—"],
])("formatSeconds(%s) is %s", (ms, text) => {
  expect(formatSeconds(ms)).toBe(text);
});

it.each([
  [999, "999"],
  [1000, "1.0K"],
  [1500, "1.5K"],
  [2_500_000, "2.5M"],
])("formatCount(%s) is %s", (n, text) => {
  expect(formatCount(n)).toBe(text);
});

it.each([
  [0, "0.0%"],
  [0.1, "10.0%"],
  [0.1234, "12.3%"],
  [1, "100.0%"],
])("formatPercent(%s) is %s", (fraction, text) => {
  expect(formatPercent(fraction)).toBe(text);
});

it.each([
  ["2026-03-04T05:06:07.123456Z", "2026-03-04 05:06:07"],
  ["2026-03-04T05:06:07+08:00", "2026-03-04 05:06:07"],
  ["", "—"],
  [undefined, "—"],
])("formatTime(%j) is %s", (iso, text) => {
  expect(formatTime(iso)).toBe(text);
});
