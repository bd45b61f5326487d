# Switch to the shared node helpers, techniques and material container.
import re
root='/work/wt/sceneB/'
def edit(path, pairs):
    s=open(root+path).read()
    for a,b in pairs:
        if a not in s: raise SystemExit('missing in %s: %s' % (path, a[:60]))
        s=s.replace(a,b)
    open(root+path,'w').write(s)

# --- queue: shared submit_model and technique ids
s=open(root+'Source/Scene/Annotations/AnnotationQueue.cpp').read()
s=re.sub(r'// A handle model\'s parts as draw items.*?\n}\n\n}  // namespace', '}  // namespace', s, flags=re.S)
s=s.replace('#include "Scene/Annotations/AnnotationTechniques.h"\n','#include "Scene/Appearance/Techniques.h"\n#include "Scene/Nodes/NodeHelpers.h"\n')
s=s.replace('''    submit_handle_model(pipeline, *model, dummy.m_placement, &m_handle_materials, 0);
    submit_handle_model(pipeline, *model, dummy.m_placement, nullptr, 20);''','''    ModelSubmission tint;
    tint.m_world = dummy.m_placement;
    tint.m_overrides = &m_handle_materials;
    submit_model(pipeline, *model, tint);
    ModelSubmission solid;
    solid.m_world = dummy.m_placement;
    solid.m_order = 20;
    submit_model(pipeline, *model, solid);''')
s=s.replace('k_technique_tex_colour_blend','static_cast<int>(TechniqueId::annotation_tex_colour_blend)')
s=s.replace('k_technique_colour_blend','static_cast<int>(TechniqueId::annotation_colour_blend)')
open(root+'Source/Scene/Annotations/AnnotationQueue.cpp','w').write(s)
edit('Source/Scene/Annotations/TextMesh.cpp',[('#include "Scene/Annotations/AnnotationTechniques.h"\n','#include "Scene/Appearance/Techniques.h"\n'),
  ('annotation::k_technique_tex_colour_blend','static_cast<int>(TechniqueId::annotation_tex_colour_blend)')])
import os
os.remove(root+'Source/Scene/Annotations/AnnotationTechniques.h')

# --- furniture node: material container and model submission
edit('Source/Scene/Nodes/HFurnitureNode.h',[
 ('#include "Model/Identity/Selection.h"\n','#include "Model/Identity/Selection.h"\n#include "Scene/Materials/HMaterialContainer.h"\n'),
 ('  // A material list that arrived before the model, applied once it is loaded.\n  MaterialList m_pending_materials;\n',
  '  HMaterialContainer m_container;\n  // A material list that arrived before the model, applied once it is loaded.\n  MaterialList m_pending_materials;\n'),
 ('  const MaterialMap& thumbnail_materials() const','  HMaterialContainer& material_container() { return m_container; }\n  const MaterialMap& thumbnail_materials() const'),
])
s=open(root+'Source/Scene/Nodes/HFurnitureNode.cpp').read()
s=re.sub(r'void HFurnitureNode::set_materials\(const MaterialList& materials\) \{.*?\n}\n\nMaterialList HFurnitureNode::materials\(\) const \{.*?\n}\n',
'''void HFurnitureNode::set_materials(const MaterialList& materials) {
  // Before the model is loaded there is nothing to apply the list to yet.
  if (m_container.empty()) {
    m_pending_materials = materials;
    return;
  }
  m_container.apply_list(materials);
}

MaterialList HFurnitureNode::materials() const { return merged_material_list(m_container, m_pending_materials); }
''', s, flags=re.S)
s=s.replace('''    m_materials.try_emplace(part.m_name, copy);
  }
  if (!m_pending_materials.empty()) {
    const MaterialList pending = std::move(m_pending_materials);
    m_pending_materials.clear();
    set_materials(pending);
  }''','''    auto entry = m_materials.try_emplace(part.m_name, copy).first;
    m_container.add_material(part.m_name, &entry->second);
  }
  if (!m_pending_materials.empty()) {
    m_container.apply_list(m_pending_materials);
    m_pending_materials.clear();
  }''')
s=s.replace('#include "Engine/pipeline/Texture.h"\n#include "Engine/pipeline/TextureFromPath.h"\n','')
open(root+'Source/Scene/Nodes/HFurnitureNode.cpp','w').write(s)

edit('Source/Scene/Nodes/HFurnitureNodeDrawing.cpp',[
 ('#include "Scene/PdfDrawing.h"\n','#include "Scene/Nodes/NodeHelpers.h"\n#include "Scene/PdfDrawing.h"\n'),
 ('''  if (m_render_kind == k_render_shadow || m_render_kind == k_render_shadow2) return;
''','''  ModelSubmission submission;
  submission.m_world = m_matrix;
  submission.m_box = &m_world_box;
  if (m_render_kind == k_render_shadow) {
    submission.m_forced = pipeline->get_appearances().get_appearance(k_appearance_shadow_cast);
    submission.m_overrides = &m_materials;
    submission.m_order = 1;
    submission.m_skip_blended = true;
    submit_model(*pipeline, *m_model, submission);
    return;
  }
  if (m_render_kind == k_render_shadow2) return;
'''),
 ('''  render_annotations(pipeline, ratio);
}''','''  render_annotations(pipeline, ratio);

  // Thumbnails show the object unselected; a template thumbnail of an
  // object that was never selected has no copies and uses its own. The
  // blend flag stays clear so that the selected look's highlight techniques
  // are reached.
  MaterialMap* materials = &m_materials;
  if (m_render_kind != k_render_main && m_state != Selection::kNone) materials = &m_thumbnail_materials;
  if (m_render_kind == k_render_template && !m_thumbnail_materials.empty()) materials = &m_thumbnail_materials;
  if (materials->empty()) materials = &m_materials;
  const bool shadowed = m_render_kind != k_render_template && ratio != 0.0f && pipeline->get_shadows_enabled();
  submission.m_overrides = materials;
  submission.m_order = m_render_kind == k_render_template ? 1 : 2;
  submission.m_shadows = shadowed ? ShadowVariant::one_map : ShadowVariant::none;
  submit_model(*pipeline, *m_model, submission);
}'''),
])

edit('Source/Scene/Nodes/HFurnitureNodeDrawing.cpp',[
 ('''  m_thumbnail_materials.clear();
  m_materials.clear();
  m_model.reset();''','''  m_thumbnail_materials.clear();
  m_container.clear();
  m_materials.clear();
  m_model.reset();'''),
])
import shutil
shutil.copy('/tmp/sceneB_pending/HAnnotationQueueNode.h', root+'Source/Scene/Annotations/HAnnotationQueueNode.h')
shutil.copy('/tmp/sceneB_pending/HAnnotationQueueNode.cpp', root+'Source/Scene/Annotations/HAnnotationQueueNode.cpp')
shutil.copy('/tmp/sceneB_pending/AnnotationRenderTest.cpp', root+'tests/Scene/AnnotationRenderTest.cpp')
print('integrated')
