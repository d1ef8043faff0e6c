// placeholder so sonorel_core has a source until the host code lands
namespace sonorel_core_placeholder { int unused; }
