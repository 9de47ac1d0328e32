// A note of mixed markdown for benchmarks: headings, paragraphs with emphasis, code, links and
// wikilinks, lists and tasks, quotes, small tables, code blocks, and some math.

function section(index) {
  const math = index % 10 === 0 ? ` Inline math $x_{${index}}^2 + y$ here.` : "";
  return [
    `## Section ${index}`,
    "",
    `Paragraph ${index} with **bold**, *italic*, \`code\`, a [link](https://example.org/${index}) and [[Note ${index % 50}]].${math}`,
    "A second line of the paragraph with enough words to wrap across the width of the editor view.",
    "",
    "- item one",
    `- [ ] task ${index}`,
    "- [x] done task",
    "",
    `> quote line ${index}`,
    "",
    "| a | b |",
    "|---|---|",
    `| ${index} | ${index * 2} |`,
    "",
    "```js",
    `const value${index} = ${index};`,
    "```",
    "",
    "",
  ].join("\n");
}

/** A note of at least `length` characters. */
export function benchNote(length) {
  const parts = [];
  let size = 0;
  for (let index = 0; size < length; index += 1) {
    const part = section(index);
    parts.push(part);
    size += part.length;
  }
  return parts.join("");
}
