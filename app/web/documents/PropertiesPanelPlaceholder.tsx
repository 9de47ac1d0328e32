// Stands in for the properties panel until it is built: while the editor hides the frontmatter
// block, its YAML stays in view here (read only), with the parse error when there is one.

import type { FrontmatterParse } from "./frontmatter";

export function PropertiesPanelPlaceholder({ frontmatter }: { frontmatter: FrontmatterParse }) {
  return (
    <section className="properties-panel-placeholder" aria-label="properties">
      {frontmatter.parseError && <p className="properties-panel-placeholder__error">{frontmatter.parseError}</p>}
      {frontmatter.yaml !== null && frontmatter.yaml.trim() !== "" && <pre className="properties-panel-placeholder__yaml">{frontmatter.yaml.trimEnd()}</pre>}
    </section>
  );
}
