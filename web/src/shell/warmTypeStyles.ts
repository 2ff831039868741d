// The window looks a font up the first time a family list, size and weight are used together, and
// it tries every family of the list in turn; with the console's long lists, most of whose families
// a given machine lacks, each new combination costs tens of milliseconds. A page opened for the
// first time would pay that for each of its type styles before it paints, so the styles the style
// sheets name are laid out once, out of sight, while the operator looks at the first page.

const SAMPLE = "Agent 0123 评估进化";
/** Style lookups per task, so that a click meanwhile waits at most for a few of them. */
const PER_TASK = 2;

type TypeStyle = readonly [family: string, size: string, weight: string];

function* styleRules(rules: CSSRuleList): Generator<CSSStyleRule> {
  for (const rule of rules) {
    if (rule instanceof CSSStyleRule) yield rule;
    // Layers, media and support blocks hold rules of their own.
    if ("cssRules" in rule && rule.cssRules instanceof CSSRuleList) yield* styleRules(rule.cssRules);
  }
}

/** Each distinct family, size and weight a rule of the document's style sheets sets, once. */
export function typeStyles(doc: Document = document): TypeStyle[] {
  const body = getComputedStyle(doc.body);
  const seen = new Map<string, TypeStyle>();
  for (const sheet of doc.styleSheets) {
    for (const { style } of styleRules(sheet.cssRules)) {
      if (!style.fontFamily && !style.fontSize && !style.fontWeight) continue;
      const family = style.fontFamily && style.fontFamily !== "inherit" ? style.fontFamily : body.fontFamily;
      const type: TypeStyle = [family, style.fontSize || body.fontSize, style.fontWeight || body.fontWeight];
      seen.set(type.join("|"), type);
    }
  }
  return [...seen.values()];
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Lays out a line in each type style, a few per task, in a box nobody sees; resolves when done. */
export async function warmTypeStyles(doc: Document = document): Promise<void> {
  const types = typeStyles(doc);
  const box = doc.createElement("div");
  box.setAttribute("aria-hidden", "true");
  box.style.cssText = "position:fixed;top:0;left:0;visibility:hidden;pointer-events:none;white-space:nowrap";
  doc.body.append(box);
  try {
    for (let i = 0; i < types.length; i += PER_TASK) {
      box.replaceChildren();
      for (const [family, size, weight] of types.slice(i, i + PER_TASK)) {
        const line = doc.createElement("div");
        Object.assign(line.style, { fontFamily: family, fontSize: size, fontWeight: weight });
        line.textContent = SAMPLE;
        box.append(line);
      }
      // Reading the size makes the window lay the lines out, and so look their fonts up, now.
      void box.offsetHeight;
      await nextTask();
    }
  } finally {
    box.remove();
  }
}
