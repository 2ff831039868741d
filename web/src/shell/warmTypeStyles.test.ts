import { typeStyles, warmTypeStyles } from "./warmTypeStyles";

function withSheet(css: string) {
  const style = document.createElement("style");
  style.textContent = css;
  document.head.append(style);
  return () => style.remove();
}

const BODY = `"Body Sans"`;
const SHEET = `
  body { font-family: "Body Sans"; font-size: 14px; font-weight: 400; }
  .title { font-size: 22px; font-weight: 600; }
  .heading { font-size: 22px; font-weight: 600; }
  .plain { color: red; }
  .field { font-family: inherit; }
  @media (min-width: 1px) { .code { font-family: Mono; font-size: 12px; } }
  @supports (display: grid) { .tag { font-weight: 700; } }
`;

describe("type styles", () => {
  it("takes each family, size and weight a rule sets once, nested rules included, the body's for what a rule leaves out", () => {
    const remove = withSheet(SHEET);
    try {
      expect(typeStyles()).toEqual([
        [BODY, "14px", "400"],
        [BODY, "22px", "600"],
        ["Mono", "12px", "400"],
        [BODY, "14px", "700"],
      ]);
    } finally {
      remove();
    }
  });

  it("leaves nothing behind in the document once laid out", async () => {
    const remove = withSheet(SHEET);
    try {
      const before = document.body.innerHTML;
      await warmTypeStyles();
      expect(document.body.innerHTML).toBe(before);
    } finally {
      remove();
    }
  });
});
