import { formatCount, formatDuration, formatPercent, formatSeconds, formatTime } from "./format";

type Case = [string, (value: never) => string, unknown, string];

it.each<Case>([
  ["formatDuration", formatDuration, 999, "999ms"],
  ["formatDuration", formatDuration, 1000, "1.0s"],
  ["formatDuration", formatDuration, 1500, "1.5s"],
  ["formatDuration", formatDuration, 61200, "61.2s"],
  ["formatDuration", formatDuration, 0, "0ms"],
  ["formatDuration", formatDuration, null, "—"],
  ["formatDuration", formatDuration, undefined, "—"],
  ["formatSeconds", formatSeconds, 0, "0.0s"],
  ["formatSeconds", formatSeconds, 999, "1.0s"],
  ["formatSeconds", formatSeconds, 12345, "12.3s"],
  ["formatSeconds", formatSeconds, null, "—"],
  ["formatCount", formatCount, 999, "999"],
  ["formatCount", formatCount, 1000, "1.0K"],
  ["formatCount", formatCount, 1500, "1.5K"],
  ["formatCount", formatCount, 2_500_000, "2.5M"],
  ["formatPercent", formatPercent, 0, "0.0%"],
  ["formatPercent", formatPercent, 0.1, "10.0%"],
  ["formatPercent", formatPercent, 0.1234, "12.3%"],
  ["formatPercent", formatPercent, 1, "100.0%"],
  ["formatTime", formatTime, "2026-03-04T05:06:07.123456Z", "2026-03-04 05:06:07"],
  ["formatTime", formatTime, "2026-03-04T05:06:07+08:00", "2026-03-04 05:06:07"],
  ["formatTime", formatTime, "", "—"],
  ["formatTime", formatTime, undefined, "—"],
])("%s(%j) is %s", (_, format, value, text) => {
  expect(format(value as never)).toBe(text);
});
