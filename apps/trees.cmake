# The trees, listed once. Each row names a program, which is also its folder under
# resources/, the renderer that draws it, and its profile: the settings key under
# HKEY_CURRENT_USER, the name of its value under the per-user Run key, and the tags of
# its About and Download links. The build makes one executable per row and generates
# its profile header (apps/tree_app.h.in) from the row.
#
# Renderers: "layered" draws a still PNG with per-pixel alpha (resources/<App>/tree.png);
# "animated" plays a GIF cut to the outline of a mask (tree.gif and mask.bmp, compiled
# into the form description).
#
# Besides the 100 % pictures every tree carries a set drawn for each scale of
# TREE_PICTURE_SCALES (per cent): tree-<scale>.png, or tree-<scale>.gif and
# mask-<scale>.bmp. A program shows the set nearest to its monitor's scale.
set(TREE_PICTURE_SCALES 125 150 200 250 300)
set(TREE_APPS "")
function(tree_app name renderer settings_key run_value about_tag download_tag)
  set(TREE_APPS ${TREE_APPS} ${name} PARENT_SCOPE)
  set(TREE_RENDERER_${name} ${renderer} PARENT_SCOPE)
  set(TREE_SETTINGS_KEY_${name} "${settings_key}" PARENT_SCOPE)
  set(TREE_RUN_VALUE_${name} "${run_value}" PARENT_SCOPE)
  set(TREE_ABOUT_TAG_${name} "${about_tag}" PARENT_SCOPE)
  set(TREE_DOWNLOAD_TAG_${name} "${download_tag}" PARENT_SCOPE)
endfunction()

#        program      renderer  settings key                Run value     About     Download
tree_app(Fernlight    layered   [[Software\Brisling]]       Brisling      png       png)
tree_app(Glimmerlode  animated  [[Software\Glimmerlode]]    Glimmerlode   glimlode  glimlode)
tree_app(Quorrisk     animated  [[Software\deskQuorrisk]]   deskQuorrisk  quorr1    quorr2)
tree_app(Vudododoz    animated  [[Software\Ambrett]]        Ambrett       ambr1     ambr2)
